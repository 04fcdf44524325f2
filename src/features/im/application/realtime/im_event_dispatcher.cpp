#include "features/im/application/realtime/im_event_dispatcher.h"

#include "features/im/application/im_conversations_notifier.h"
#include "features/im/application/im_peer_presence.h"
#include "features/im/application/im_state_providers.h"
#include "features/im/application/realtime/im_realtime_hooks.h"
#include "features/im/application/realtime/im_realtime_provider.h"
#include "features/im/calls/im_event_fields.h"
#include "features/im/calls/im_incoming_call.h"
#include "features/im/calls/im_incoming_call_ring.h"
#include "features/auth/application/auth_profile.h"
#include "features/auth/application/auth_session.h"
#include "features/auth/application/auth_session_kick_coordinator.h"

#include "core/async/fire_and_forget.h"
#include "core/json/json_read_error.h"
#include "core/log/log.h"
#include "core/platform/app_lifecycle_state.h"
#include "core/state/deferred_updates.h"

#include <QTimer>

namespace velmora::im {
namespace {

using state::ProviderContainer;

constexpr QLatin1StringView kConversationId("conversation_id");
constexpr QLatin1StringView kSenderName("sender_name");
constexpr QLatin1StringView kConversationTitle("conversation_title");

qint64 myUserId(ProviderContainer &container)
{
    const auto profile = container.read(auth::authProfileProvider);
    if (const auto *user = profile.valueOrNull(); user && *user)
        return (*user)->id;
    return 0;
}

// Runs `action` as its own task after the current dispatch, unless the container is gone by then.
void separately(std::weak_ptr<void> life, std::function<void()> action)
{
    QTimer::singleShot(0, [life = std::move(life), action = std::move(action)] {
        if (life.expired())
            return;
        try {
            action();
        } catch (...) {
            async::detail::logTaskFailure("im_realtime", std::current_exception());
        }
    });
}

// Through the deferred updates: after the next frames, never inside one.
void deferred(ProviderContainer &container, std::weak_ptr<void> life, std::function<void(ProviderContainer &)> action)
{
    state::scheduleInvalidateImConversations([&container, life = std::move(life), action = std::move(action)] {
        if (!life.expired())
            action(container);
    });
}

void invalidateConversationsDeferred(ProviderContainer &container, std::weak_ptr<void> life)
{
    deferred(container, std::move(life), [](ProviderContainer &c) { c.invalidate(imConversationsProvider); });
}

void invalidateMessagesNow(ProviderContainer &container, qint64 conversationId)
{
    try {
        container.invalidate(imMessagesProvider(conversationId));
    } catch (...) {
        // A page that cannot be invalidated reloads with the next open.
    }
}

bool namesSenderOrChat(const QJsonObject &data)
{
    static const char *const kKeys[] = {"sender_name", "sender_nick", "nick_name", "from_user_name",
                                        "sender_login_id", "login_id", "sender_user_name", "conversation_title",
                                        "chat_title", "title", "push_notification_title"};
    for (const char *key : kKeys) {
        const QString text = imEventTextForm(data.value(QLatin1StringView(key))).trimmed();
        if (!text.isEmpty() && text.compare(u"null", Qt::CaseInsensitive) != 0)
            return true;
    }
    return false;
}

void dispatchCallSignal(ProviderContainer &container, const QJsonObject &data, std::weak_ptr<void> life)
{
    const QString kind = imEventText(data, QLatin1StringView("kind"));
    const QString callId = imEventText(data, QLatin1StringView("call_id"));
    ImIncomingCall &calls = container.notifier(imIncomingCallProvider);
    const std::optional<ImIncomingInvite> offered = container.read(imIncomingCallProvider);
    const qint64 me = myUserId(container);

    if (!callId.isEmpty() && offered && offered->callId == callId && (kind == u"bye" || kind == u"decline")) {
        // In a group call any member may decline for themselves: only the caller, or this user on
        // another device, ends the invite here.
        const qint64 from = imEventInt(data, QLatin1StringView("from_user_id"));
        if (offered->isGroup && from != offered->fromUserId && (me <= 0 || from != me))
            return;
        auto ring = container.read(imIncomingCallRingProvider);
        async::fireAndForget(ring->stop(), "im_call_ring");
        calls.dismiss(callId);
        return;
    }
    const QJsonValue payload = data.value(QLatin1StringView("payload"));
    if (kind != u"invite" || !payload.isObject() || payload.toObject().value(QLatin1StringView("sfu")) != QJsonValue(true))
        return;

    const bool offeredNew = calls.presentFromRealtimeEnvelope(data, me);
    std::optional<ImIncomingInvite> current = container.read(imIncomingCallProvider);
    if (!current)
        return;
    if (current->conversationId > 0) {
        // The list is read into a local: a pointer into the temporary that read() returns would dangle.
        const auto conversations = container.read(imConversationsProvider);
        if (const auto *list = conversations.valueOrNull()) {
            for (const ImConversation &conversation : *list) {
                if (conversation.id == current->conversationId && !conversation.title.trimmed().isEmpty()) {
                    calls.patchChatTitle(conversation.title.trimmed());
                    break;
                }
            }
        }
    }
    const auto latest = [&container, &current] {
        return container.read(imIncomingCallProvider).value_or(*current);
    };
    if (offeredNew) {
        const ImIncomingInvite invite = latest();
        container.read(imIncomingCallRingProvider)->start(invite.callId, container, invite.conversationId);
    }
    const ImIncomingInvite invite = latest();
    if (container.read(platform::appLifecycleStateProvider) == platform::AppLifecycleState::resumed)
        return;
    const ImRealtimeHooks hooks = container.read(imRealtimeHooksProvider);
    if (!hooks.showIncomingCallInvite)
        return;
    separately(life, [&container, show = hooks.showIncomingCallInvite, invite] {
        async::fireAndForget(show(container, invite), "im_realtime");
    });
}

} // namespace

void imEnrichMessageCreated(ProviderContainer &container, QJsonObject &data)
{
    if (namesSenderOrChat(data))
        return;
    const qint64 conversationId = imEventInt(data, kConversationId);
    const qint64 senderId = imEventInt(data, QLatin1StringView("sender_id"));
    const auto conversations = container.read(imConversationsProvider);
    const auto *list = conversations.valueOrNull();
    if (conversationId <= 0 || !list || list->isEmpty())
        return;
    const auto it = std::find_if(list->begin(), list->end(),
                                 [conversationId](const ImConversation &c) { return c.id == conversationId; });
    if (it == list->end())
        return;
    const QString title = it->title.trimmed();
    if (!title.isEmpty() && imEventTextForm(data.value(kConversationTitle)).trimmed().isEmpty())
        data.insert(kConversationTitle, title);
    if (senderId <= 0 || !imEventTextForm(data.value(kSenderName)).trimmed().isEmpty())
        return;
    if (!it->isGroupConversation()) {
        if (it->peerUserId == senderId && !title.isEmpty())
            data.insert(kSenderName, title);
        return;
    }
    // Only a detail that is loaded now: the dispatch does not wait for a load.
    QString name;
    const auto detail = container.read(imGroupDetailProvider(conversationId));
    if (const auto *loaded = detail.valueOrNull(); loaded && *loaded) {
        for (const ImGroupMember &member : (*loaded)->members) {
            if (member.userId == senderId && member.membershipActive) {
                name = member.displayName.trimmed();
                if (name.isEmpty())
                    name = member.loginId.trimmed();
                break;
            }
        }
    }
    data.insert(kSenderName, name.isEmpty() ? QStringLiteral("群成员") : name);
}

void imDispatchRealtimeEvent(ProviderContainer &container, const QJsonObject &event, std::weak_ptr<void> life)
{
    const QString name = imEventText(event, QLatin1StringView("event"));
    const QJsonValue dataValue = event.value(QLatin1StringView("data"));
    const bool hasData = dataValue.isObject();
    QJsonObject data = dataValue.toObject();

    if (name == u"session_revoked") {
        std::optional<QString> message;
        if (hasData) {
            const QJsonValue text = data.contains(QLatin1StringView("message")) ? data.value(QLatin1StringView("message"))
                                                                                 : data.value(QLatin1StringView("msg"));
            if (text.isString() && !text.toString().isEmpty())
                message = text.toString();
        }
        separately(life, [&container, message] {
            auto kick = container.read(auth::authSessionKickCoordinatorProvider);
            async::fireAndForget(kick->onKicked(message), "im_realtime");
        });
        return;
    }
    if (name == u"peer_presence") {
        if (!hasData)
            return;
        const qint64 userId = imEventInt(data, QLatin1StringView("user_id"));
        const QJsonValue online = data.value(QLatin1StringView("online"));
        if (userId <= 0 || online.isUndefined())
            return;
        bool isOnline = false;
        if (online.isBool()) {
            isOnline = online.toBool();
        } else {
            const QString text = imEventTextForm(online).trimmed().toLower();
            isOnline = text == u"true" || text == u"1";
        }
        container.notifier(imPeerPresenceProvider).setOnline(userId, isOnline);
        return;
    }
    if (name == u"call_signal") {
        if (hasData)
            dispatchCallSignal(container, data, life);
        return;
    }

    const ImRealtimeHooks hooks = container.read(imRealtimeHooksProvider);
    const ImNotificationSettings settings =
        hooks.notificationSettings ? hooks.notificationSettings(container) : ImNotificationSettings();
    QJsonObject audible = event;
    if (name == u"message_created" && hasData) {
        imEnrichMessageCreated(container, data);
        audible.insert(QLatin1StringView("data"), data);
    }
    if (hooks.playAlertIfNeeded) {
        ImAlertInput input;
        input.event = audible;
        input.activeConversationId = container.read(imActiveConversationIdProvider);
        input.myUserId = myUserId(container);
        if (hooks.mutedConversationIds)
            input.mutedConversationIds = hooks.mutedConversationIds(container);
        input.settings = settings;
        hooks.playAlertIfNeeded(container, input);
    }

    const qint64 conversationId = hasData ? imEventInt(data, kConversationId) : 0;
    if (name == u"message_created") {
        if (!hasData || !container.notifier(imConversationsProvider).tryPatchMessageCreatedFromWs(data))
            invalidateConversationsDeferred(container, life);
    } else if (name == u"conversation_read") {
        if (conversationId > 0)
            invalidateMessagesNow(container, conversationId);
    } else if (name == u"conversation_message_ttl" || name == u"message_recalled") {
        if (conversationId > 0)
            invalidateMessagesNow(container, conversationId);
        invalidateConversationsDeferred(container, life);
    } else if (name == u"group_updated") {
        if (conversationId >= 1) {
            deferred(container, life, [conversationId](ProviderContainer &c) {
                invalidateMessagesNow(c, conversationId);
                try {
                    c.invalidate(imGroupDetailProvider(conversationId));
                } catch (...) {
                }
                c.invalidate(imConversationsProvider);
            });
        } else {
            invalidateConversationsDeferred(container, life);
        }
    } else if (name == u"group_dissolved") {
        if (conversationId <= 0)
            return;
        invalidateConversationsDeferred(container, life);
        invalidateMessagesNow(container, conversationId);
        if (hooks.navigateAwayIfDissolvedGroup) {
            separately(life, [&container, leave = hooks.navigateAwayIfDissolvedGroup, conversationId] {
                async::fireAndForget(leave(container, conversationId), "im_realtime");
            });
        }
    } else if (name == u"friend_removed") {
        deferred(container, life, [](ProviderContainer &c) {
            c.invalidate(imConversationsProvider);
            c.invalidate(imFriendsProvider);
            c.invalidate(imFriendRequestsProvider);
            c.invalidate(imSentFriendRequestsProvider);
            c.invalidate(imBlockedFriendsProvider);
        });
    } else if (name.startsWith(u"message_") || name.startsWith(u"friend_request_") || name == u"group_created"
               || name == u"connected") {
        // "connected" opens every connection, also each reconnect: what was sent while the socket was
        // away reaches the list only through a reload.
        invalidateConversationsDeferred(container, life);
    }
}

const state::Provider<int> imRealtimeBootstrapProvider([](state::Ref ref) {
    ProviderContainer &container = ref.container();
    auto life = std::make_shared<int>(0);
    ref.onDispose([life]() mutable { life.reset(); });
    const std::weak_ptr<void> weakLife = life;

    ref.listen(
        auth::authSessionProvider,
        [&container, weakLife](const state::AsyncValue<auth::AuthSession> &session) {
            if (auth::isSignedIn(session))
                return;
            separately(weakLife, [&container] { container.notifier(imPeerPresenceProvider).clear(); });
        },
        {.fireImmediately = true});
    ref.listen(
        imConversationsProvider,
        [&container, weakLife](const state::AsyncValue<QList<ImConversation>> &value) {
            const auto *list = value.valueOrNull();
            if (!list || list->isEmpty())
                return;
            separately(weakLife, [&container, snapshot = *list] {
                container.notifier(imPeerPresenceProvider).applyConversationSnapshot(snapshot);
            });
        },
        {.fireImmediately = true});
    ref.listen(imRealtimeProvider, [&container, weakLife](const state::AsyncValue<QJsonObject> &value) {
        // A rebuild passes through loading with the last event still held: every event is dispatched once.
        if (value.isLoading() || value.hasError() || !value.hasValue())
            return;
        try {
            imDispatchRealtimeEvent(container, *value.value(), weakLife);
        } catch (const std::exception &error) {
            log::write(u"im_realtime", u"dispatch_failed",
                       {{"event", imEventTextForm(value.value()->value(QLatin1StringView("event")))},
                        {"error", error.what()}});
        } catch (...) {
            log::write(u"im_realtime", u"dispatch_failed");
        }
    });
    // The life token is held by the dispose callback until this build ends.
    return 0;
});

} // namespace velmora::im
