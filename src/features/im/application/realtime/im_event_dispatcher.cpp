#include "features/im/application/realtime/im_event_dispatcher.h"

#include "features/auth/application/auth_profile.h"
#include "features/auth/application/auth_session.h"
#include "features/auth/application/auth_session_kick_coordinator.h"
#include "features/im/application/im_conversations_notifier.h"
#include "features/im/application/im_list_refresh.h"
#include "features/im/application/im_open_chats.h"
#include "features/im/application/im_peer_presence.h"
#include "features/im/application/im_state_providers.h"
#include "features/im/application/realtime/im_call_signals.h"
#include "features/im/application/realtime/im_realtime_hooks.h"
#include "features/im/application/realtime/im_realtime_provider.h"
#include "features/im/data/im_event_fields.h"
#include "features/im/incoming_call/im_incoming_call.h"
#include "features/im/incoming_call/im_incoming_call_ring.h"

#include "core/async/deferral.h"
#include "core/async/fire_and_forget.h"
#include "core/json/json_read_error.h"
#include "core/log/log.h"
#include "core/platform/app_lifecycle_state.h"
#include "core/state/container_deferral.h"

#include <QHash>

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

// The one reading of a call signal and its sender ("from_user_id" when at least 1, else "sender_id").
// Every field is read before anything happens, so a field of the wrong type fails the whole event.
ImCallSignal readCallSignal(const QJsonObject &data, qint64 me)
{
    ImCallSignal signal;
    signal.kind = imEventText(data, QLatin1StringView("kind"));
    signal.callId = imEventText(data, QLatin1StringView("call_id"));
    signal.conversationId = imEventInt(data, kConversationId);
    signal.senderId = imEventInt(data, QLatin1StringView("from_user_id"));
    if (signal.senderId < 1)
        signal.senderId = imEventInt(data, QLatin1StringView("sender_id"));
    signal.fromMe = me > 0 && signal.senderId == me;
    signal.data = data;
    return signal;
}

// The offered (ringing) call: an invite offers it, its end withdraws it.
void offerOrWithdrawCall(ProviderContainer &container, const ImCallSignal &signal, std::weak_ptr<void> life)
{
    const QString &kind = signal.kind;
    const QString &callId = signal.callId;
    const QJsonObject &data = signal.data;
    ImIncomingCall &calls = container.notifier(imIncomingCallProvider);
    const std::optional<ImIncomingInvite> offered = container.read(imIncomingCallProvider);
    const qint64 me = myUserId(container);

    if (!callId.isEmpty() && offered && offered->callId == callId && (kind == u"bye" || kind == u"decline")) {
        // In a group call any member may decline for themselves: only the caller, or this user on
        // another device, ends the invite here.
        if (offered->isGroup && signal.senderId != offered->fromUserId && !signal.fromMe)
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
    async::defer(life, [&container, show = hooks.showIncomingCallInvite, invite] {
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

namespace {

// One event as its handler sees it.
struct Dispatch
{
    ProviderContainer &container;
    const QString &name;
    const QJsonObject &event;
    bool hasData;
    QJsonObject &data;
    std::weak_ptr<void> life;

    // "conversation_id" of the data; 0 without data.
    qint64 conversationId() const { return hasData ? imEventInt(data, kConversationId) : 0; }
};

using Handler = void (*)(Dispatch &);

void onSessionRevoked(Dispatch &d)
{
    std::optional<QString> message;
    if (d.hasData) {
        const QJsonValue text = d.data.contains(QLatin1StringView("message")) ? d.data.value(QLatin1StringView("message"))
                                                                               : d.data.value(QLatin1StringView("msg"));
        if (text.isString() && !text.toString().isEmpty())
            message = text.toString();
    }
    async::defer(d.life, [&container = d.container, message] {
        auto kick = container.read(auth::authSessionKickCoordinatorProvider);
        async::fireAndForget(kick->onKicked(message), "im_realtime");
    });
}

void onPeerPresence(Dispatch &d)
{
    if (!d.hasData)
        return;
    const qint64 userId = imEventInt(d.data, QLatin1StringView("user_id"));
    const QJsonValue online = d.data.value(QLatin1StringView("online"));
    if (userId <= 0 || online.isUndefined())
        return;
    bool isOnline = false;
    if (online.isBool()) {
        isOnline = online.toBool();
    } else {
        const QString text = imEventTextForm(online).trimmed().toLower();
        isOnline = text == u"true" || text == u"1";
    }
    d.container.notifier(imPeerPresenceProvider).setOnline(userId, isOnline);
}

void onCallSignal(Dispatch &d)
{
    if (!d.hasData)
        return;
    const ImCallSignal signal = readCallSignal(d.data, myUserId(d.container));
    offerOrWithdrawCall(d.container, signal, d.life);
    // Then the running calls, which may end on it: the other side's signals only. This user's own (the
    // service echoes them, and another of its devices may send them) never end a call it runs here.
    if (!signal.fromMe)
        d.container.read(imCallSignalsProvider)->handOn(signal);
}

// The open chats of the conversation load their messages again; with none open, a page kept by
// someone else reloads from the provider.
void reloadMessages(Dispatch &d, qint64 conversationId)
{
    if (conversationId <= 0)
        return;
    const QList<ImOpenChat *> open = d.container.read(imOpenChatsProvider)->of(conversationId);
    for (ImOpenChat *chat : open)
        chat->reloadMessages();
    if (open.isEmpty())
        invalidateMessagesNow(d.container, conversationId);
}

void onMessageCreated(Dispatch &d)
{
    if (!d.hasData || !d.container.notifier(imConversationsProvider).tryPatchMessageCreatedFromWs(d.data))
        imReloadConversationList(d.container);
    const qint64 conversationId = d.conversationId();
    if (conversationId <= 0)
        return;
    const qint64 me = myUserId(d.container);
    const bool mine = me > 0 && imEventInt(d.data, QLatin1StringView("sender_id")) == me;
    const QString clientMsgId = mine ? imEventText(d.data, QLatin1StringView("client_msg_id")) : QString();
    for (ImOpenChat *chat : d.container.read(imOpenChatsProvider)->of(conversationId)) {
        if (mine)
            chat->ownMessage(clientMsgId);
        else
            chat->incomingMessage();
    }
}

void onConversationRead(Dispatch &d)
{
    // This user's own read mark (from this client or another of theirs) changes nothing shown here;
    // another member's moves the read label.
    const qint64 me = myUserId(d.container);
    if (me > 0 && imEventInt(d.data, QLatin1StringView("user_id")) == me)
        return;
    const qint64 conversationId = d.conversationId();
    if (conversationId <= 0)
        return;
    const QList<ImOpenChat *> open = d.container.read(imOpenChatsProvider)->of(conversationId);
    const qint64 readThrough = imEventInt(d.data, QLatin1StringView("read_through_msg_id"));
    for (ImOpenChat *chat : open)
        chat->readByOtherMember(readThrough);
    if (open.isEmpty())
        invalidateMessagesNow(d.container, conversationId);
}

void onMessagesChanged(Dispatch &d)
{
    reloadMessages(d, d.conversationId());
    imReloadConversationList(d.container);
}

void onGroupUpdated(Dispatch &d)
{
    const qint64 conversationId = d.conversationId();
    if (conversationId < 1) {
        imReloadConversationList(d.container);
        return;
    }
    state::defer(d.container, [conversationId](ProviderContainer &c) {
        invalidateMessagesNow(c, conversationId);
        try {
            c.invalidate(imGroupDetailProvider(conversationId));
        } catch (...) {
        }
        imReloadConversationList(c);
    });
}

void onGroupDissolved(Dispatch &d)
{
    const qint64 conversationId = d.conversationId();
    if (conversationId <= 0)
        return;
    imReloadConversationList(d.container);
    invalidateMessagesNow(d.container, conversationId);
    const ImRealtimeHooks hooks = d.container.read(imRealtimeHooksProvider);
    if (hooks.navigateAwayIfDissolvedGroup) {
        async::defer(d.life, [&container = d.container, leave = hooks.navigateAwayIfDissolvedGroup, conversationId] {
            async::fireAndForget(leave(container, conversationId), "im_realtime");
        });
    }
}

void onFriendRemoved(Dispatch &d)
{
    state::defer(d.container, [](ProviderContainer &c) {
        imReloadConversationList(c);
        c.invalidate(imFriendsProvider);
        c.invalidate(imFriendRequestsProvider);
        c.invalidate(imSentFriendRequestsProvider);
        c.invalidate(imBlockedFriendsProvider);
    });
}

void onListChanged(Dispatch &d)
{
    imReloadConversationList(d.container);
}

void onFriendRequest(Dispatch &d)
{
    // The request lists (and, once accepted, the friends) change with the event: pages that show them
    // follow without a reload by hand.
    const bool accepted = d.name == u"friend_request_accepted";
    state::defer(d.container, [accepted](ProviderContainer &c) {
        imReloadConversationList(c);
        c.invalidate(imFriendRequestsProvider);
        c.invalidate(imSentFriendRequestsProvider);
        if (accepted)
            c.invalidate(imFriendsProvider);
    });
}

void onConnected(Dispatch &d)
{
    // "connected" opens every connection, also each reconnect: what was sent while the socket was away
    // reaches the list and the open chats only through a reload.
    imReloadConversationList(d.container);
    for (ImOpenChat *chat : d.container.read(imOpenChatsProvider)->all())
        chat->reconnected();
}

// Events that end their dispatch before the alert: the session, presence and calls.
const QHash<QString, Handler> &silentHandlers()
{
    static const QHash<QString, Handler> table{
        {QStringLiteral("session_revoked"), onSessionRevoked},
        {QStringLiteral("peer_presence"), onPeerPresence},
        {QStringLiteral("call_signal"), onCallSignal},
    };
    return table;
}

// Every other event, after the alert rule has heard it.
const QHash<QString, Handler> &stateHandlers()
{
    static const QHash<QString, Handler> table{
        {QStringLiteral("message_created"), onMessageCreated},
        {QStringLiteral("conversation_read"), onConversationRead},
        {QStringLiteral("conversation_message_ttl"), onMessagesChanged},
        {QStringLiteral("message_recalled"), onMessagesChanged},
        {QStringLiteral("group_updated"), onGroupUpdated},
        {QStringLiteral("group_dissolved"), onGroupDissolved},
        {QStringLiteral("friend_removed"), onFriendRemoved},
        {QStringLiteral("group_created"), onListChanged},
        {QStringLiteral("connected"), onConnected},
    };
    return table;
}

// Names the table does not hold: the families that only change the list.
Handler familyHandler(const QString &name)
{
    if (name.startsWith(u"friend_request_"))
        return onFriendRequest;
    if (name.startsWith(u"message_"))
        return onListChanged;
    return nullptr;
}

void playAlert(Dispatch &d)
{
    const ImRealtimeHooks hooks = d.container.read(imRealtimeHooksProvider);
    if (!hooks.playAlertIfNeeded)
        return;
    ImAlertInput input;
    input.event = d.event;
    input.activeConversationId = d.container.read(imActiveConversationIdProvider);
    input.myUserId = myUserId(d.container);
    if (hooks.mutedConversationIds)
        input.mutedConversationIds = hooks.mutedConversationIds(d.container);
    input.settings = hooks.notificationSettings ? hooks.notificationSettings(d.container) : ImNotificationSettings();
    hooks.playAlertIfNeeded(d.container, input);
}

} // namespace

void imDispatchRealtimeEvent(ProviderContainer &container, const QJsonObject &event, std::weak_ptr<void> life)
{
    const QString name = imEventText(event, QLatin1StringView("event"));
    const QJsonValue dataValue = event.value(QLatin1StringView("data"));
    QJsonObject data = dataValue.toObject();
    QJsonObject dispatched = event;
    Dispatch d{container, name, dispatched, dataValue.isObject(), data, std::move(life)};

    if (const Handler handler = silentHandlers().value(name)) {
        handler(d);
        return;
    }
    // The alert rule and every handler after it see the chat and the sender named, in the data and in
    // the event that holds it.
    if (name == u"message_created" && d.hasData) {
        imEnrichMessageCreated(container, data);
        dispatched.insert(QLatin1StringView("data"), data);
    }
    playAlert(d);
    if (const Handler handler = stateHandlers().value(name, familyHandler(name)))
        handler(d);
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
            async::defer(weakLife, [&container] { container.notifier(imPeerPresenceProvider).clear(); });
        },
        {.fireImmediately = true});
    ref.listen(
        imConversationsProvider,
        [&container, weakLife](const state::AsyncValue<QList<ImConversation>> &value) {
            const auto *list = value.valueOrNull();
            if (!list || list->isEmpty())
                return;
            async::defer(weakLife, [&container, snapshot = *list] {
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
