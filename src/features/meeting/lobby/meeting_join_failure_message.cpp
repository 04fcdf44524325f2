#include "features/meeting/lobby/meeting_join_failure_message.h"

#include "features/meeting/application/meeting_failure_text.h"

#include "screen_kit/failure_texts.h"

using namespace Qt::StringLiterals;

namespace velmora::meeting {

QString meetingJoinFailureMessage(const l10n::AppLocalizations &localizations, std::exception_ptr failure)
{
    const QString text = meetingFailureText(localizations, failure);
    const kit::FailureParts parts = kit::unwrapFailure(failure);
    if (parts.request
        && (parts.request->statusCode() == 404 || parts.serviceText.contains(u"not found"_s, Qt::CaseInsensitive)))
        return l10n::isChinese(localizations) ? u"未找到该会议号，请核对后重试"_s
                                              : u"Meeting not found. Check the 9-digit number and try again"_s;
    return text;
}

} // namespace velmora::meeting
