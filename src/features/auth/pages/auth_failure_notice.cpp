/*
 * Unwraps the exception once and picks the notice from its parts, testing for a failed request
 * first.
 */
#include "features/auth/pages/auth_failure_notice.h"

#include "core/log/log.h"
#include "core/network/api_failure.h"
#include "screen_kit/failure_texts.h"

namespace velmora::auth {

QString authFailureNotice(const QString &prefix, std::exception_ptr failure, bool chinese)
{
    const kit::FailureParts parts = kit::unwrapFailure(failure);
    if (parts.request) {
        // For example, "Sign-in failed" and "Wrong password" give "Sign-in failed: Wrong
        // password". The localized text below stands without the prefix.
        if (!parts.serviceText.isEmpty())
            return prefix + QStringLiteral(": ") + parts.serviceText;
        return network::toApiFailure(*parts.request).localizedMessage(chinese);
    }
    log::write(u"auth", u"attemptFailed", {{QStringLiteral("error"), parts.ownText.value_or(QStringLiteral("unknown"))}});
    return prefix;
}

} // namespace velmora::auth
