#include "features/auth/pages/auth_failure_notice.h"

#include "features/auth/data/auth_repository.h"
#include "features/auth/data/auth_response_format_error.h"

#include "core/log/log.h"
#include "core/network/api_failure.h"
#include "core/network/http_request_error.h"

namespace velmora::auth {

QString authFailureNotice(const QString &prefix, std::exception_ptr failure, bool chinese)
{
    try {
        std::rethrow_exception(failure);
    } catch (const network::HttpRequestError &error) {
        if (const std::optional<QString> message = authRepositoryErrorMessage(error); message && !message->isEmpty())
            return prefix + QStringLiteral(": ") + *message;
        return network::toApiFailure(error).localizedMessage(chinese);
    } catch (const AuthResponseFormatError &) {
        return prefix;
    } catch (const std::exception &error) {
        log::write(u"auth", u"attemptFailed", {{QStringLiteral("error"), QString::fromUtf8(error.what())}});
        return prefix;
    } catch (...) {
        log::write(u"auth", u"attemptFailed", {{QStringLiteral("error"), QStringLiteral("unknown")}});
        return prefix;
    }
}

} // namespace velmora::auth
