#pragma once

// The conversation menu's operations on one open conversation, on the conversation as the list holds
// it: each calls the service, refreshes what it changed and completes with its outcome; a failure
// changes nothing and is told. None throws.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

namespace velmora::im {

class ImChatContext;
class ImChatTimeline;

// The outcome of a conversation menu's operation: whether the service took it, and the notice to show
// (empty for none).
struct ImChatMenuOutcome
{
    bool done = false;
    QString notice;
};

class ImChatMenuOperations : public QObject
{
    Q_OBJECT
public:
    // Works for `chat` and on `timeline` (what a cleared history empties), which outlive it.
    ImChatMenuOperations(const ImChatContext &chat, ImChatTimeline &timeline, QObject *parent = nullptr);

    // Mutes or unmutes the conversation's messages: "" or "免打扰设置失败，请稍后重试".
    QCoro::Task<QString> setMuted(bool muted);
    // Pins an unpinned conversation, unpins a pinned one: no notice, or "置顶操作失败，请稍后重试".
    QCoro::Task<ImChatMenuOutcome> togglePinned();
    // The one-to-one peer: ends the friendship, or blocks the peer (which ends it too).
    QCoro::Task<ImChatMenuOutcome> deleteFriend();
    QCoro::Task<ImChatMenuOutcome> blockFriend();
    // Out of the chat list until a newer message arrives: "已从会话列表移除".
    QCoro::Task<ImChatMenuOutcome> removeFromList();
    // Clears my history of the conversation on the service, then the screen at once, its message
    // cache and its outbox (unsent messages included): "已清空聊天记录".
    QCoro::Task<ImChatMenuOutcome> clearHistory();
    // The auto-delete time, through the group's settings for a group: "已更新消息保留时间".
    QCoro::Task<ImChatMenuOutcome> setMessageTtl(qint64 seconds);

private:
    const ImChatContext &m_chat;
    ImChatTimeline &m_timeline;
};

} // namespace velmora::im
