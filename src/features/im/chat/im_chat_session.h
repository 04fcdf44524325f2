#pragma once

// One open conversation without its widgets, made of parts that each do one job:
// - ImChatTimeline: the page, the replay cache and the entries at the end (the outbox's, and the
//   accepted ones until a loaded page holds them), and the reloads;
// - ImChatReadMarks: the read marks, only while the chat is being read;
// - ImChatDraft: the quote, the mentions and the text send under way;
// - the operations: ImChatMessageOperations (a row's actions), ImChatMenuOperations (the conversation
//   menu), ImChatCalls (starting and joining calls) and ImChatUploads (attachments, voice messages).
// The session opens and closes them together (they share its ImChatContext), hands them the realtime
// events that the dispatcher gives it as an ImOpenChat, sends the composer's text, and derives what the
// screen draws (ImChatPageState) after any change of the state it follows. The page paints view() on
// changed() and forwards input to the session and its parts; painting writes nothing.

#include "features/im/chat/chat_header_rules.h"
#include "features/im/chat/im_chat_calls.h"
#include "features/im/chat/im_chat_context.h"
#include "features/im/chat/im_chat_draft.h"
#include "features/im/chat/im_chat_menu_operations.h"
#include "features/im/chat/im_chat_message_operations.h"
#include "features/im/chat/im_chat_read_marks.h"
#include "features/im/chat/im_chat_timeline.h"
#include "features/im/chat/im_chat_uploads.h"
#include "features/im/chat/message_rows.h"
#include "features/im/data/im_conversation.h"
#include "features/im/data/im_friend.h"
#include "features/im/data/im_group_member.h"

#include "features/im/application/im_open_chats.h"

#include "core/async/deferral.h"
#include "core/state/consumer_scope.h"
#include "core/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

namespace velmora::im {

// What the conversation screen draws, derived from the session's state at its last refresh.
struct ImChatPageState
{
    QString title;
    ImChatPresenceSubtitle presence;
    ImChatEntries timeline;
    std::optional<ImConversation> conversation;
    std::optional<qint64> myUserId;
    qint64 peerReadThroughId = 0;
    // The group's members once loaded (groups only).
    std::optional<QList<ImGroupMember>> members;
    // The load-failure view stands in for the list: the load failed and nothing else is there to show.
    bool showLoadError = false;
    QString composerHint;
    bool sending = false;
    // The quote strip: the author label and the excerpt, while a quote waits for the next text.
    std::optional<std::pair<QString, QString>> quote;
    // The key of the row to open at ("id_<anchor>"), empty without an anchor.
    QString anchorKey;
    // The service's base URL, which media paths in messages resolve against.
    QString mediaBaseUrl;
};

class ImChatSession : public QObject, public ImOpenChat
{
    Q_OBJECT
public:
    // `conversationIdText` is the route's text, parsed as a number (0 when it is not one); a session
    // for an id below 1 loads, stores and sends nothing. `anchor` follows the window around that message.
    ImChatSession(state::ProviderContainer &container, QString conversationIdText, QString title,
                  std::optional<qint64> anchor, QObject *parent = nullptr);
    ~ImChatSession() override;

    // Follows the state, opens the parts (the cache and the outbox show, the opening read mark waits
    // for the chat to be read, the retries start) and registers with the dispatcher. Called once, by the
    // screen that shows the session.
    void open();
    // The screen has gone: nothing reaches it any more, nothing is stored or sent from now on (writes and
    // posts under way finish), the chat leaves the dispatcher and stops being the active conversation.
    void close();
    bool isOpen() const { return m_chat.isOpen(); }

    qint64 conversationId() const override { return m_chat.conversationId(); }
    // The route's id text and title, as the pages the chat opens are given them.
    const QString &conversationIdText() const { return m_chat.conversationIdText(); }
    const QString &routeTitle() const { return m_chat.title(); }

    ImChatTimeline *timeline() const { return m_timeline.get(); }
    ImChatReadMarks *readMarks() const { return m_readMarks.get(); }
    ImChatDraft *draft() const { return m_draft.get(); }
    ImChatMessageOperations *messages() const { return m_messages.get(); }
    ImChatMenuOperations *menu() const { return m_menu.get(); }
    ImChatCalls *calls() const { return m_calls.get(); }
    ImChatUploads *uploads() const { return m_uploads.get(); }

    // As of the last refresh (refresh() brings it up to date at once).
    const ImChatPageState &view() const { return m_view; }
    // Derives the view now and tells changed().
    void refresh();

    // The chat is the top page: it is the active conversation (none for an id below 1).
    void setOnTop(bool onTop);

    // The composer's send of `text` (trimmed) with the draft's quote and mentions. False when nothing
    // was taken (a send under way, blank text, an id below 1); the composer keeps its text then.
    bool send(const QString &text);

    // The author label of a quoted message from `senderId`, as of the last refresh.
    QString quoteAuthorLabel(qint64 senderId) const;

    // ImOpenChat: what the dispatcher hands the chat.
    void reloadMessages() override;
    void incomingMessage() override;
    void ownMessage(const QString &clientMsgId) override;
    void readByOtherMember(qint64 readThroughMsgId) override;
    void reconnected() override;

Q_SIGNALS:
    // view() changed.
    void changed();

private:
    struct Inputs;

    void follow();
    void followGroup();
    void scheduleRefresh();
    Inputs read() const;
    QCoro::Task<> sendText(QString text, ImOutgoingExtras extras);

    ImChatContext m_chat; // first: the parts use it until they go
    std::unique_ptr<ImChatTimeline> m_timeline;
    std::unique_ptr<ImChatReadMarks> m_readMarks;
    std::unique_ptr<ImChatDraft> m_draft;
    std::unique_ptr<ImChatMessageOperations> m_messages;
    std::unique_ptr<ImChatMenuOperations> m_menu;
    std::unique_ptr<ImChatCalls> m_calls;
    std::unique_ptr<ImChatUploads> m_uploads;
    bool m_onTop = false;
    bool m_groupFollowed = false;
    async::DeferredOnce m_refresh{this, [this] { refresh(); }};
    ImChatPageState m_view;
    state::ConsumerScope m_scope; // last: the subscriptions end first
};

} // namespace velmora::im
