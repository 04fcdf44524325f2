/*
 * Builds the payload of a group call card and reads it back for the caption shown in the chat.
 */
#include "features/im/content/group_call_content.h"

#include "features/im/content/content_object.h"

#include <QJsonValue>

namespace velmora::im {

json::OrderedJsonObject imGroupCallMessagePayload(const QString &callId, qint64 initiatorUserId,
                                                  const QList<qint64> &invitedUserIds, bool video)
{
    json::OrderedJsonArray invited;
    // The ids keep the caller's order, and a repeated id is written again.
    for (qint64 id : invitedUserIds)
        invited.append(id);
    json::OrderedJsonObject payload;
    payload.insert("v", 1)
        .insert("call_id", callId)
        .insert("is_video", video)
        .insert("initiator_user_id", initiatorUserId)
        .insert("invited_user_ids", invited);
    return payload;
}

std::optional<QJsonObject> imTryParseGroupCallPayload(const QString &content)
{
    // Any JSON object succeeds, even "{}", so a caller has to check for itself each field it
    // relies on.
    return imContentObject(content);
}

QString imGroupCallCardCaption(const QJsonObject &payload, bool sentByMe)
{
    const QJsonValue video = payload.value(QLatin1String("is_video"));
    // A missing value, the number 1 or the text "true" reads as a voice call.
    const QString kind = video.isBool() && video.toBool() ? QStringLiteral("群视频") : QStringLiteral("群语音");
    if (sentByMe)
        return QStringLiteral("你发起了") + kind + QStringLiteral("通话，成员可从记录中加入");
    return kind + QStringLiteral("通话 · 点击加入");
}

} // namespace velmora::im
