#pragma once

// A push that arrives while the application is in front becomes a local notification, unless the
// mute rule, the switches or the per-conversation pause keep it quiet; a call invite is also offered
// at once.

#include "features/im/application/notifications/im_push_notif_strings.h"

#include "core/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>

#include <optional>

namespace velmora::im {

// A JPush message as a map of texts: the "extras" object's entries lifted to the top (a later key
// wins), "title" as "conversation_title" and "alert" or "message" as "body" when those are missing.
ImPushTextMap imJpushFlattenExtras(const QJsonObject &message);

// "<conversation>|<message id>|<hash of the body>", or empty when the message has none of the three.
QString imPushJPushMessageKey(const ImPushTextMap &flattened);

// A push's call invite: "call_invite" truthy, a conversation id above 0 and a call id.
struct ImPushCallInvite
{
    qint64 conversationId = 0;
    QString callId; // trimmed
    bool isVideo = false;
    bool isGroup = false;
    qint64 callerUserId = 0; // "from_user_id", 0 when absent
    QString title; // the first present of "conversation_title", "title", "chat_title", trimmed
    // What a tap on its notification and the pending invite carry: "call_invite" true,
    // "conversation_id", "call_id", "is_video", "from_user_id", and when set "is_group" true, the title
    // as "conversation_title" and the trimmed "deep_link".
    QJsonObject data;
};
std::optional<ImPushCallInvite> imPushReadCallInvite(const ImPushTextMap &data);

// The foreground rule. `seed` differs between messages; it names the notification of a message
// without a conversation. Failures end it quietly.
QCoro::Task<> imPushShowForegroundPush(state::ProviderContainer &container, ImPushTextMap data, qint64 seed,
                                       QString fallbackTitle = {}, QString fallbackBody = {});

} // namespace velmora::im
