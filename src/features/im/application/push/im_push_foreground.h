#pragma once

// A push that arrives while the application is in front becomes a local notification, unless the
// mute rule, the switches or the per-conversation pause keep it quiet; a call invite is also offered
// at once.

#include "features/im/application/notifications/im_push_notif_strings.h"

#include "core/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>

namespace velmora::im {

// A JPush message as a map of texts: the "extras" object's entries lifted to the top (a later key
// wins), "title" as "conversation_title" and "alert" or "message" as "body" when those are missing.
ImPushTextMap imJpushFlattenExtras(const QJsonObject &message);

// "<conversation>|<message id>|<hash of the body>", or empty when the message has none of the three.
QString imPushJPushMessageKey(const ImPushTextMap &flattened);

// The foreground rule. `seed` differs between messages; it names the notification of a message
// without a conversation. Failures end it quietly.
QCoro::Task<> imPushShowForegroundPush(state::ProviderContainer &container, ImPushTextMap data, qint64 seed,
                                       QString fallbackTitle = {}, QString fallbackBody = {});

} // namespace velmora::im
