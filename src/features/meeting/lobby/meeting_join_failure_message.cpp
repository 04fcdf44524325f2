/*
 * Maps a failure to one line of text, testing the service's wording first and falling back to the
 * request's own text.
 */
#include "features/meeting/lobby/meeting_join_failure_message.h"

#include "screen_kit/failure_texts.h"

using namespace Qt::StringLiterals;

namespace velmora::meeting {

QString meetingJoinFailureMessage(const l10n::AppLocalizations &localizations, std::exception_ptr failure)
{
    const kit::FailureParts parts = kit::unwrapFailure(failure);
    // Without a request there is no status or service message to test below.
    if (!parts.request)
        return kit::shownFailureText(localizations, failure);
    const bool zh = l10n::isChinese(localizations);
    const QString &message = parts.serviceMessage;
    // Wording goes before the status: a 404 whose message says "Not invited" still gives the
    // invite-list text.
    if (message.contains(u"not invited"_s, Qt::CaseInsensitive))
        return zh ? u"你不在受邀名单中，无法加入该会议"_s : u"You are not on the invite list for this meeting"_s;
    if (message.contains(u"invalid password"_s, Qt::CaseInsensitive))
        return zh ? u"会议密码不正确"_s : u"Incorrect meeting password"_s;
    if (parts.request->statusCode() == 404 || message.contains(u"not found"_s, Qt::CaseInsensitive))
        return zh ? u"未找到该会议号，请核对后重试"_s : u"Meeting not found. Check the 9-digit number and try again"_s;
    // From here on the text is shown as received, whatever the chosen language.
    if (!message.isEmpty())
        return message;
    if (!parts.request->message().isEmpty())
        return parts.request->message();
    return zh ? u"请输入 9 位数字会议号"_s : u"Enter a 9-digit meeting number"_s;
}

} // namespace velmora::meeting
