/*
 * Carries out the conversation menu's choices against the service. Each operation reads what it
 * needs from the chat before waiting, runs the call through attempt(), and on failure logs it and
 * returns a notice without touching local data. On success all but setMuted() hand a refresh to
 * state::defer, which needs the container and not this object, so the chat may be gone by then.
 * The two operations that also change the timeline hold an owner guard across the wait and test
 * it, and isOpen(), before they do so.
 */
#include "features/im/chat/im_chat_menu_operations.h"

#include "core/state/container_deferral.h"
#include "features/im/chat/conversation_menu_rules.h"
#include "features/im/chat/im_chat_context.h"
#include "features/im/chat/im_chat_timeline.h"
#include "screen_kit/failure_texts.h"

#include "features/im/application/alerts/im_message_mute.h"
#include "features/im/application/im_conversation_local_data.h"
#include "features/im/application/im_conversations_notifier.h"
#include "features/im/application/im_list_refresh.h"
#include "features/im/application/im_state_providers.h"
#include "features/im/data/im_repository.h"

#include "core/log/log.h"
#include "core/navigation/page.h"

#include <QPointer>

namespace velmora::im {

namespace {

// What a service call left: its failure, or none. (Not a bare exception_ptr as the task's value: the
// task would take it for its own failure and throw it at the caller.)
struct CallFailure
{
    // Null after a call that succeeded, so `if (failure)` reads as "the call failed".
    std::exception_ptr error;
    explicit operator bool() const { return bool(error); }
    std::exception_ptr operator*() const { return error; }
};

// Runs a service call and keeps its failure instead of throwing it.
template<typename Call>
QCoro::Task<CallFailure> attempt(Call call)
{
    CallFailure failure;
    try {
        // Started inside the try, so a throw from the call itself is kept as well as one from the
        // awaited task. `call` sits by value in this coroutine's frame and lives through the wait;
        // whatever its lambda captured by reference must live as long.
        auto running = call();
        co_await running;
    } catch (...) {
        failure.error = std::current_exception();
    }
    co_return failure;
}

void logFailure(QStringView event, std::exception_ptr failure)
{
    log::write(u"im_chat", event, {{QStringLiteral("error"), kit::actionFailureReason(failure)}});
}

} // namespace

ImChatMenuOperations::ImChatMenuOperations(const ImChatContext &chat, ImChatTimeline &timeline, QObject *parent)
    : QObject(parent)
    , m_chat(chat)
    , m_timeline(timeline)
{
}

QCoro::Task<QString> ImChatMenuOperations::setMuted(bool muted)
{
    // Read before the wait: afterwards only locals are used, so the operation can finish even when
    // this object has been destroyed meanwhile.
    const qint64 id = m_chat.conversationId();
    state::ProviderContainer &container = m_chat.container();
    // The change goes through the provider's notifier rather than the repository, and nothing is
    // refreshed here afterwards.
    auto attempting = attempt([&container, id, muted] {
        return container.notifier(imMessageMutedConversationIdsProvider).setMuted(id, muted);
    });
    const CallFailure failure = co_await attempting;
    if (!failure)
        co_return QString();
    logFailure(u"mute_failed", *failure);
    co_return QStringLiteral("免打扰设置失败，请稍后重试");
}

QCoro::Task<ImChatMenuOutcome> ImChatMenuOperations::togglePinned()
{
    const qint64 id = m_chat.conversationId();
    const std::optional<ImConversation> conversation = m_chat.listedConversation();
    // The state to ask for is the opposite of the listed one: a pinned conversation sends false,
    // an unpinned one true. One that is not in the list counts as unpinned, so it gets pinned.
    const bool pinned = !(conversation && conversation->pinned);
    state::ProviderContainer &container = m_chat.container();
    // A local of this coroutine, because the lambda below captures it by reference and the call
    // may still use it while waiting.
    const ImRepository repository = container.read(imRepositoryProvider);
    auto attempting = attempt([&repository, id, pinned] { return repository.setConversationPinned(id, pinned); });
    const CallFailure failure = co_await attempting;
    if (failure) {
        logFailure(u"pin_failed", *failure);
        co_return ImChatMenuOutcome{false, QStringLiteral("置顶操作失败，请稍后重试")};
    }
    // The next toggle takes the pinned state from the list again, so the list has to be reloaded
    // to show the new one.
    state::defer(container, [](state::ProviderContainer &c) { imReloadConversationList(c); });
    co_return ImChatMenuOutcome{true, QString()};
}

QCoro::Task<ImChatMenuOutcome> ImChatMenuOperations::deleteFriend()
{
    const std::optional<ImConversation> conversation = m_chat.listedConversation();
    // Becomes 0 when the conversation is not listed or carries no peer.
    const qint64 peer = conversation ? conversation->peerUserId.value_or(0) : 0;
    state::ProviderContainer &container = m_chat.container();
    const ImRepository repository = container.read(imRepositoryProvider);
    auto attempting = attempt([&repository, peer] { return repository.deleteFriend(peer); });
    const CallFailure failure = co_await attempting;
    if (failure) {
        logFailure(u"delete_friend_failed", *failure);
        co_return ImChatMenuOutcome{false, QStringLiteral("删除好友失败，请稍后重试")};
    }
    // The friend list, the conversations and the requests in both directions all depend on the
    // friendship, so they are refreshed together.
    state::defer(container, [](state::ProviderContainer &c) {
        c.invalidate(imFriendsProvider);
        imReloadConversationList(c);
        c.invalidate(imFriendRequestsProvider);
        c.invalidate(imSentFriendRequestsProvider);
    });
    co_return ImChatMenuOutcome{true, QString()};
}

QCoro::Task<ImChatMenuOutcome> ImChatMenuOperations::blockFriend()
{
    const std::optional<ImConversation> conversation = m_chat.listedConversation();
    const qint64 peer = conversation ? conversation->peerUserId.value_or(0) : 0;
    state::ProviderContainer &container = m_chat.container();
    const ImRepository repository = container.read(imRepositoryProvider);
    auto attempting = attempt([&repository, peer] { return repository.blockFriend(peer); });
    const CallFailure failure = co_await attempting;
    if (failure) {
        logFailure(u"block_friend_failed", *failure);
        co_return ImChatMenuOutcome{false, QStringLiteral("操作失败，请稍后重试")};
    }
    // The same refresh as after deleting a friend, plus the blocked list, which has gained the
    // peer.
    state::defer(container, [](state::ProviderContainer &c) {
        c.invalidate(imFriendsProvider);
        imReloadConversationList(c);
        c.invalidate(imBlockedFriendsProvider);
        c.invalidate(imFriendRequestsProvider);
        c.invalidate(imSentFriendRequestsProvider);
    });
    co_return ImChatMenuOutcome{true, QString()};
}

QCoro::Task<ImChatMenuOutcome> ImChatMenuOperations::removeFromList()
{
    const qint64 id = m_chat.conversationId();
    state::ProviderContainer &container = m_chat.container();
    const ImRepository repository = container.read(imRepositoryProvider);
    auto attempting = attempt([&repository, id] { return repository.hideConversationFromList(id); });
    const CallFailure failure = co_await attempting;
    if (failure) {
        logFailure(u"hide_failed", *failure);
        co_return ImChatMenuOutcome{false, kit::serviceTextOr(*failure, QStringLiteral("移除失败："),
                                                         QStringLiteral("移除失败，请稍后重试"))};
    }
    // Nothing is taken out of the list locally; the row disappears with this reload.
    state::defer(container, [](state::ProviderContainer &c) { imReloadConversationList(c); });
    co_return ImChatMenuOutcome{true, QStringLiteral("已从会话列表移除")};
}

QCoro::Task<ImChatMenuOutcome> ImChatMenuOperations::clearHistory()
{
    const qint64 id = m_chat.conversationId();
    // Taken while this object surely exists. After each wait below, `self` tells whether m_chat
    // and m_timeline may still be reached.
    const auto self = navigation::ownerGuard(this);
    state::ProviderContainer &container = m_chat.container();
    const ImRepository repository = container.read(imRepositoryProvider);
    auto attempting = attempt([&repository, id] { return repository.clearConversationHistory(id); });
    const CallFailure failure = co_await attempting;
    if (failure) {
        logFailure(u"clear_history_failed", *failure);
        co_return ImChatMenuOutcome{false, kit::serviceTextOr(*failure, QStringLiteral("清空失败："),
                                                         QStringLiteral("清空失败，请稍后重试"))};
    }
    // The screen empties at once: the page it shows stays hidden until the reload replaces it.
    if (self && self->m_chat.isOpen())
        m_timeline.hideClearedHistory();
    // Queued before the local data is cleared, so the list's refresh does not depend on how long
    // that takes. It needs no open chat.
    state::defer(container, [](state::ProviderContainer &c) { imReloadConversationList(c); });
    // `id` and `container` are locals, so the cache and outbox are cleared even when the chat
    // closed during the service call. The chat may also close during this second wait, which is
    // why the guard is tested again after it.
    auto clearing = imClearConversationLocalData(container, id);
    co_await clearing;
    // After the files went: the emptied outbox is stored again as it now stands.
    if (self && self->m_chat.isOpen())
        m_timeline.clearEntries();
    co_return ImChatMenuOutcome{true, QStringLiteral("已清空聊天记录")};
}

QCoro::Task<ImChatMenuOutcome> ImChatMenuOperations::setMessageTtl(qint64 seconds)
{
    const qint64 id = m_chat.conversationId();
    // Decided once, before the wait, so the service call and the refresh afterwards agree even
    // when the list changes in between.
    const bool group = imConversationMenuIsGroup(m_chat.listedConversation());
    const auto self = navigation::ownerGuard(this);
    state::ProviderContainer &container = m_chat.container();
    const ImRepository repository = container.read(imRepositoryProvider);
    auto attempting = attempt([&repository, id, seconds, group] {
        if (group) {
            // Only the retention time is set; the patch's other fields keep their defaults. Both
            // branches must return the same task type, since the lambda's return type is deduced.
            ImGroupPatch patch;
            patch.messageTtlSeconds = seconds;
            return repository.patchGroup(id, patch);
        }
        return repository.patchConversationMessageTtl(id, seconds);
    });
    const CallFailure failure = co_await attempting;
    if (failure) {
        logFailure(u"message_ttl_failed", *failure);
        co_return ImChatMenuOutcome{false, QStringLiteral("设置失败：") + kit::actionFailureReason(*failure)};
    }
    // `id` and `group` are captured by value, because the deferred function may run after this
    // coroutine's frame has gone.
    state::defer(container, [id, group](state::ProviderContainer &c) {
        imReloadConversationList(c);
        if (group)
            c.invalidate(imGroupDetailProvider(id));
    });
    // The list is refreshed in any case, but the timeline only while its chat is still there and
    // open.
    if (self && self->m_chat.isOpen())
        m_timeline.invalidate();
    co_return ImChatMenuOutcome{true, QStringLiteral("已更新消息保留时间")};
}

} // namespace velmora::im
