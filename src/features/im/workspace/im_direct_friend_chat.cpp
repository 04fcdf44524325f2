/*
 * Opens the direct chat with a friend, preferring a conversation already in the loaded list and
 * asking the repository for one otherwise. After a repository success the list is reloaded before
 * navigation. Each outcome ends in either a pushed chat location or a notice, unless the page that
 * asked has gone.
 */
#include "features/im/workspace/im_direct_friend_chat.h"

#include "core/navigation/page.h"
#include "features/im/workspace/im_workspace_chat_rules.h"

#include "features/im/application/im_conversations_notifier.h"
#include "features/im/data/im_repository.h"
#include "screen_kit/failure_texts.h"
#include "screen_kit/notices.h"
#include "screen_kit/push_location.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace velmora::im {
namespace {

std::optional<qint64> findDirectConversation(const QList<ImConversation> &conversations, qint64 friendId)
{
    // Groups are skipped and the first match wins; no match gives an empty optional.
    for (const ImConversation &conversation : conversations) {
        if (!conversation.isGroupConversation() && conversation.peerUserId == friendId)
            return conversation.id;
    }
    return std::nullopt;
}

} // namespace

QCoro::Task<> openImDirectFriendChat(state::ProviderContainer &container, QWidget *context, ImFriend friendRecord)
{
    // The page can be destroyed while the coroutine is suspended, so the guard is tested again
    // after each wait before it is used. The friend is taken by value and stays valid throughout,
    // but the container is a reference and must outlive the task.
    const auto self = navigation::ownerGuard(context);
    const QString title = friendRecord.displayTitle();
    const auto loaded = container.read(imConversationsProvider);
    if (!loaded.hasValue()) {
        kit::showNotice(context, u"会话列表加载中，请稍后再试"_s);
        co_return;
    }
    if (const auto known = findDirectConversation(*loaded.value(), friendRecord.id)) {
        if (self)
            kit::pushLocation(self.get(), imChatLocation(*known, title));
        co_return;
    }
    try {
        const ImRepository repository = container.read(imRepositoryProvider);
        const ImOpenDirectConversationResult opened = co_await repository.openOrCreateDirectConversation(friendRecord.id);
        // Ids below 1 count as a failure even though the call itself returned normally.
        if (opened.conversationId < 1) {
            if (self)
                kit::showNotice(self.get(), u"无法打开会话，请稍后重试"_s);
            co_return;
        }
        co_await container.notifier(imConversationsProvider).reloadFromNetwork();
        if (!self)
            co_return;
        const auto reloaded = container.read(imConversationsProvider);
        // The reloaded list decides the id; the one just returned serves when the list has no
        // value or does not contain this friend.
        const qint64 id = reloaded.hasValue() ? findDirectConversation(*reloaded.value(), friendRecord.id)
                                                     .value_or(opened.conversationId)
                                              : opened.conversationId;
        kit::pushLocation(self.get(), imChatLocation(id, title));
    } catch (...) {
        if (!self)
            co_return;
        kit::showNotice(self.get(), kit::serviceTextOr(std::current_exception(), {}, u"打开会话失败，请稍后重试"_s));
    }
}

} // namespace velmora::im
