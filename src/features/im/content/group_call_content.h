#pragma once

// The "group_call" message content: the card of a group call started from a chat, which the other
// members join from.

#include "core/json/ordered_json.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace velmora::im {

// {"v":1,"call_id","is_video","initiator_user_id","invited_user_ids"} in that order.
json::OrderedJsonObject imGroupCallMessagePayload(const QString &callId, qint64 initiatorUserId,
                                                  const QList<qint64> &invitedUserIds, bool video);

// The object of a group-call content, unvalidated; none for anything that is not a JSON object.
std::optional<QJsonObject> imTryParseGroupCallPayload(const QString &content);

// The card's caption: "群视频" only when "is_video" is the boolean true, else "群语音"; the starter
// reads how others join, everybody else that a tap joins.
QString imGroupCallCardCaption(const QJsonObject &payload, bool sentByMe);

} // namespace velmora::im
