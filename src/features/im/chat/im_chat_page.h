#pragma once

#include "features/im/chat/im_chat_outbox.h"
#include "features/im/data/im_conversation.h"
#include "features/im/data/im_friend.h"
#include "features/im/data/im_group_detail.h"
#include "features/im/data/im_messages_page.h"
#include "features/auth/data/auth_user.h"

#include "core/navigation/page.h"
#include "core/state/async_value.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace velmora::im {

class ImChatComposer;
class ImChatHeader;
class ImChatListView;

// "/im/chat/:conversationId": one conversation. The header (title, the peer's presence, the
// conversation menu), the messages (the loaded page merged with the local cache and the outbox), and
// the composer. Opening marks the conversation read and loads the cache and the outbox; sending goes
// through the conversation's ImChatOutbox. The screen follows the conversation's realtime events and
// is the active conversation while it is the top page.
class ImChatPage : public navigation::Page
{
    Q_OBJECT
public:
    // `conversationIdText` is the path's text; it is parsed as a number (0 when it is not one), and
    // the screen does nothing for an id below 1. `anchor` opens the window around that message.
    ImChatPage(state::ProviderContainer &container, QString conversationIdText, QString title,
               std::optional<qint64> anchor, QWidget *parent = nullptr);
    ~ImChatPage() override;

    qint64 conversationId() const { return m_conversationId; }
    ImChatOutbox *outbox() const { return m_outbox; }
    ImChatHeader *header() const { return m_header; }
    ImChatComposer *composer() const { return m_composer; }
    ImChatListView *messageList() const { return m_list; }
    bool isSending() const { return m_sending; }
    // True while the load-failure view stands in for the list.
    bool isShowingLoadError() const;

    // The composer's send: the trimmed text with the quote and the mentions picked for it.
    void send();
    // The quote that goes with the next text; none clears it.
    void setReplyDraft(std::optional<ImReplyComposerDraft> draft);
    const std::optional<ImReplyComposerDraft> &replyDraft() const { return m_replyDraft; }

    // Loads the followed messages again; completes when that load has ended, however it ended.
    QCoro::Task<> onRefreshImMessages();

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Derived;

    void subscribe();
    void openingLoad();
    // What a failed read mark does to the conversation list. On opening it is left alone; when another
    // member's message arrives while this chat is on screen the list reloads after the read mark, after
    // its failure too, and counts nothing for it.
    enum class AfterFailedReadMark { leaveList, reloadList };
    // Marks the conversation read, then reloads the conversation list.
    QCoro::Task<> markRead(AfterFailedReadMark afterFailure);
    void reloadConversationList();
    QCoro::Task<> loadLocal();
    void handleRealtimeEvent(const QJsonObject &event);
    // "<conversation id>:<anchor>", the key of the anchored messages.
    QString anchorFamilyKey() const;
    void invalidateMessageProviders();
    void becomeActive();
    void leave();

    void scheduleRebuild();
    void rebuild();
    Derived derive() const;
    void writeReplayCache(const QList<ImMessage> &items);
    QCoro::Task<> sendText(QString text, ImOutgoingExtras extras);

    QString m_conversationIdText;
    QString m_title;
    std::optional<qint64> m_anchor;
    qint64 m_conversationId = 0;

    ImChatOutbox *m_outbox;
    QList<ImMessage> m_replay;
    std::optional<state::AsyncValue<QList<ImConversation>>> m_conversationsValue;
    std::optional<QHash<qint64, bool>> m_presence;
    std::optional<state::AsyncValue<ImMessagesPage>> m_messagesValue;
    std::optional<state::AsyncValue<std::optional<auth::AuthUser>>> m_profileValue;
    std::optional<state::AsyncValue<QList<ImFriend>>> m_friendsValue;
    std::optional<state::AsyncValue<std::optional<ImGroupDetail>>> m_groupValue;
    bool m_groupFollowed = false;
    bool m_pageLoadedOnce = false;
    bool m_sending = false;
    std::optional<ImReplyComposerDraft> m_replyDraft;
    QList<qint64> m_mentionUserIds;
    bool m_mentionAll = false;
    QString m_scrollSignature;
    QList<ImMessage> m_lastCachedItems;
    bool m_rebuildQueued = false;

    ImChatHeader *m_header;
    QWidget *m_body;
    ImChatListView *m_list;
    QWidget *m_loadError;
    ImChatComposer *m_composer;
};

} // namespace velmora::im
