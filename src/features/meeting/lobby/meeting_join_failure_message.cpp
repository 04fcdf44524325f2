#include "features/meeting/lobby/meeting_join_failure_message.h"

#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace velmora::meeting {

QString meetingServiceMessage(const network::HttpRequestError &failure)
{
    if (!failure.response() || !failure.response()->data.isObject())
        return QString();
    const QJsonValue message = failure.response()->data.toObject().value(u"message"_s);
    if (message.isString())
        return message.toString().trimmed();
    if (message.isDouble() || message.isBool())
        return message.toVariant().toString().trimmed();
    return QString();
}

QString meetingJoinFailureMessage(const l10n::AppLocalizations &localizations, const network::HttpRequestError &failure)
{
    const bool zh = l10n::isChinese(localizations);
    const auto pick = [zh](const QString &chinese, const QString &english) { return zh ? chinese : english; };
    const QString message = meetingServiceMessage(failure);
    const QString lower = message.toLower();
    if (lower.contains(u"not invited"_s))
        return pick(u"你不在受邀名单中，无法加入该会议"_s, u"You are not on the invite list for this meeting"_s);
    if (lower.contains(u"invalid password"_s))
        return pick(u"会议密码不正确"_s, u"Incorrect meeting password"_s);
    if (failure.statusCode() == 404 || lower.contains(u"not found"_s))
        return pick(u"未找到该会议号，请核对后重试"_s, u"Meeting not found. Check the 9-digit number and try again"_s);
    if (!message.isEmpty())
        return message;
    if (!failure.message().isEmpty())
        return failure.message();
    return pick(u"请输入 9 位数字会议号"_s, u"Enter a 9-digit meeting number"_s);
}

} // namespace velmora::meeting
