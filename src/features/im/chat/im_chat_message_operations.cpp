/*
 * Performs a message row's actions and words their outcomes as notices. Sending again is left to
 * the timeline's outbox, while recalling and forwarding check their ids and the open chat, call
 * the repository and turn a failure into text instead of throwing it. After a success the data
 * that changed is refreshed through the container; this chat's timeline is invalidated only after
 * a recall, and only while it is still open. forwardTargets() supplies the conversations from
 * which a caller picks the target of forward().
 */
#include "features/im/chat/im_chat_message_operations.h"

#include "core/state/container_deferral.h"
#include "features/im/chat/im_chat_context.h"
#include "features/im/chat/im_chat_timeline.h"
#include "screen_kit/failure_texts.h"

#include "features/im/application/im_conversations_notifier.h"
#include "features/im/application/im_list_refresh.h"
#include "features/im/application/im_state_providers.h"
#include "features/im/data/im_repository.h"

#include "core/log/log.h"
#include "core/navigation/page.h"

#include <QPointer>

namespace velmora::im {

ImChatMessageOperations::ImChatMessageOperations(const ImChatContext &chat, ImChatTimeline &timeline, QObject *parent)
    : QObject(parent)
    , m_chat(chat)
    , m_timeline(timeline)
{
}

QList<ImMessageAction> ImChatMessageOperations::actionsFor(const ImChatEntry &row) const
{
    // With no actions the sheet does not open, so a closed chat offers nothing to choose.
    if (!m_chat.isOpen())
        return {};
    return imMessageActionsFor(row, row.isMine, row.contentType.value_or(QStringLiteral("text")));
}

QCoro::Task<QString> ImChatMessageOperations::resend(ImChatEntry row)
{
    // False also covers a row the outbox refuses without posting, such as one that has no client
    // message id.
    auto sending = m_timeline.outbox()->retry(std::move(row));
    const bool sent = co_await sending;
    co_return sent ? QString() : QStringLiteral("发送失败，请重试");
}

QCoro::Task<QString> ImChatMessageOperations::recall(qint64 messageId)
{
    const QString failed = QStringLiteral("撤回失败（可能超时）");
    // A row the service has not numbered arrives here as 0 and is refused before any request is
    // made.
    if (messageId < 1 || !m_chat.hasConversation() || !m_chat.isOpen())
        co_return failed;
    // The wait below may outlast this object; the guard is tested before m_chat and m_timeline are
    // touched again.
    const auto self = navigation::ownerGuard(this);
    state::ProviderContainer &container = m_chat.container();
    const ImRepository repository = container.read(imRepositoryProvider);
    try {
        auto recalling = repository.recallMessage(messageId);
        co_await recalling;
    } catch (...) {
        // The service decides how long a message may be recalled; any refusal reads the same.
        log::write(u"im_chat", u"recall_failed", {{QStringLiteral("error"), kit::actionFailureReason(std::current_exception())}});
        co_return failed;
    }
    if (self && self->m_chat.isOpen())
        m_timeline.invalidate();
    // Needs only the container, so the list is reloaded even when the chat closed during the
    // request.
    state::defer(container, [](state::ProviderContainer &c) { imReloadConversationList(c); });
    co_return QStringLiteral("消息已撤回");
}

ImForwardTargets ImChatMessageOperations::forwardTargets() const
{
    ImForwardTargets targets;
    const auto conversations = m_chat.container().read(imConversationsProvider);
    const QList<ImConversation> *list = conversations.valueOrNull();
    // No value yet is told apart from an empty result: here the notice asks to wait, while a list
    // that holds just the open conversation gives the "no other conversation" notice below.
    if (!list) {
        targets.notice = QStringLiteral("正在加载会话列表，请稍后再试");
        return targets;
    }
    for (const ImConversation &conversation : *list) {
        if (conversation.id != m_chat.conversationId())
            targets.conversations.append(conversation);
    }
    if (targets.conversations.isEmpty())
        targets.notice = QStringLiteral("没有可转发的其它会话");
    return targets;
}

QCoro::Task<QString> ImChatMessageOperations::forward(qint64 targetConversationId, qint64 messageId)
{
    const QString failed = QStringLiteral("转发失败：");
    if (messageId < 1 || !m_chat.hasConversation() || targetConversationId < 1 || !m_chat.isOpen())
        co_return failed + QStringLiteral("无效的会话或消息");
    const qint64 conversationId = m_chat.conversationId();
    state::ProviderContainer &container = m_chat.container();
    const ImRepository repository = container.read(imRepositoryProvider);
    try {
        auto forwarding = repository.forwardMessages(conversationId, {messageId}, targetConversationId);
        co_await forwarding;
    } catch (...) {
        // Unlike a recall, which hides the reason, this one goes into both the log and the notice.
        const QString reason = kit::actionFailureReason(std::current_exception());
        log::write(u"im_chat", u"forward_failed", {{QStringLiteral("error"), reason}});
        co_return failed + reason;
    }
    // The chat may have closed meanwhile; the container outlives it.
    state::defer(container, [targetConversationId](state::ProviderContainer &c) {
        // The target's messages are refreshed, not this chat's, because the forwarded message
        // appears over there. The id is captured by value, as this coroutine may have ended by
        // then.
        c.invalidate(imMessagesProvider(targetConversationId));
        imReloadConversationList(c);
    });
    co_return QStringLiteral("已转发");
}

} // namespace velmora::im
