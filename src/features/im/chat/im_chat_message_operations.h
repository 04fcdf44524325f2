#pragma once

// What a message row's action sheet does in one open conversation, besides quoting (the draft's): the
// actions a row offers, sending a failed row again, recalling one of my messages, and forwarding one to
// another conversation. Those that wait complete with the notice to show (never empty), which the
// screen shows while it is still shown.

#include "features/im/chat/im_chat_entry.h"
#include "features/im/chat/message_actions.h"
#include "features/im/data/im_conversation.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

namespace velmora::im {

class ImChatContext;
class ImChatTimeline;

// Where the open conversation's message can be forwarded: the other conversations of the list in its
// order, or the notice that says why there are none.
struct ImForwardTargets
{
    QList<ImConversation> conversations;
    QString notice; // empty when there are targets
};

class ImChatMessageOperations : public QObject
{
    Q_OBJECT
public:
    // Works for `chat` and on `timeline`, which outlive it.
    ImChatMessageOperations(const ImChatContext &chat, ImChatTimeline &timeline, QObject *parent = nullptr);

    // The actions a row offers, in the sheet's order; empty for a chat that is not open.
    QList<ImMessageAction> actionsFor(const ImChatEntry &row) const;
    // Sends a failed row again; "" when it went out, else "发送失败，请重试".
    QCoro::Task<QString> resend(ImChatEntry row);
    // Recalls one of my messages: "消息已撤回", or "撤回失败（可能超时）" whatever the reason.
    QCoro::Task<QString> recall(qint64 messageId);
    ImForwardTargets forwardTargets() const;
    // Forwards one message to `targetConversationId`: "已转发", or "转发失败：" and the reason.
    QCoro::Task<QString> forward(qint64 targetConversationId, qint64 messageId);

private:
    const ImChatContext &m_chat;
    ImChatTimeline &m_timeline;
};

} // namespace velmora::im
