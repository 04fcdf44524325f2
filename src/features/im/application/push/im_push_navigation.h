#pragma once

// Where a tapped notification, an opened push or a stored call invite leads: the chat of its
// conversation, and for a call invite the incoming call above it. Also the one pending call invite
// that waits for the application to come to the front, and the departure from a dissolved group's chat.

#include "core/navigation/app_router.h"
#include "core/state/provider_container.h"
#include "core/state/providers.h"
#include "core/storage/platform_preferences.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace velmora::im {

// The screen router that push navigation uses; the root view sets it, none until then.
extern const state::StateProvider<QPointer<navigation::AppRouter>> imPushRouterProvider;

// The conversation id of "im://chat/<id>" (or any "im:" URI whose path starts "chat/<id>"); 0 otherwise.
qint64 imPushParseConversationIdFromDeepLink(const QString &link);
// The first of "conversation_title", "title", "chat_title" that is present, not null and not blank, trimmed.
QString imPushPickChatTitle(const QJsonObject &data);
// "/im/chat/<id>", with "?title=<encoded title>" when the data has a title.
QString imPushChatLocation(qint64 conversationId, const QJsonObject &data);
// The chat route of the data's deep link, else of its "conversation_id"; none without an id above 0.
std::optional<QString> imPushResolveChatPath(const QJsonObject &data);

// Offers the call of a call invite ("call_invite" the boolean true or the text "true") as the incoming
// call and starts its ring unless the call is finished, then opens the chat under it. Failures are
// ignored.
void imPushNavigateFromData(state::ProviderContainer &container, const QJsonObject &data);

// Pending call invites older than this are dropped.
inline constexpr qint64 kImPushPendingInviteMaxAgeMs = 120'000;

// Stores the invite as the one pending, with the time it was stored.
QCoro::Task<> imPushStorePendingCallInvite(std::shared_ptr<storage::PlatformPreferences> preferences,
                                           QJsonObject invite);
// Removes the pending invite and, when it is at most 120 s old and `owner` is still there, navigates
// from it. Failures are ignored.
QCoro::Task<> imPushDrainPendingCallInvite(state::ProviderContainer &container, QPointer<QObject> owner);

// Leaves the chat of a dissolved group (or one of its pages) when it is open: back to "/im", with the
// notice "该群聊已被解散". The query of the location is not part of the comparison.
void imNavigateAwayIfDissolvedGroup(state::ProviderContainer &container, qint64 conversationId);

} // namespace velmora::im
