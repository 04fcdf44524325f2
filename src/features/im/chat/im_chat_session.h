#pragma once

// One open conversation without its widgets. It follows the state the screen shows (the conversation
// list, presence, the messages, the profile, the friends, a group's members), derives what the screen
// draws (ImChatView), and does everything the screen does besides drawing: the opening (cache, outbox,
// read mark), the replay-cache writes, the outbox and its confirmation by the loaded page, sending with
// a quote and mentions, read marks, and the reactions to realtime events that the dispatcher hands it
// as an ImOpenChat. The page paints view() on changed() and forwards input; painting writes nothing.

#include "features/im/chat/chat_header_rules.h"
#include "features/im/chat/composer_input_rules.h"
#include "features/im/chat/im_chat_media_pickers.h"
#include "features/im/chat/im_chat_outbox.h"
#include "features/im/chat/message_actions.h"
#include "features/im/chat/message_rows.h"
#include "features/im/data/im_conversation.h"
#include "features/im/data/im_friend.h"
#include "features/im/data/im_group_member.h"
#include "features/im/data/im_message.h"
#include "features/im/data/im_action_results.h"

#include "core/navigation/route_args/im_route_args.h"

#include "features/im/application/im_open_chats.h"

#include "core/state/consumer_scope.h"
#include "core/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace velmora::async {
class CoalescedRunner;
}

namespace velmora::im {

class ImReplayStore;
class ImChatVoiceHold;

// Where the open conversation's message can be forwarded: the other conversations of the list in its
// order, or the notice that says why there are none.
struct ImForwardTargets
{
    QList<ImConversation> conversations;
    QString notice; // empty when there are targets
};

// Joining a group call from its card: the call route's arguments, or the notice that says why not.
struct ImGroupCallJoin
{
    std::optional<ImRtcCallRouteArgs> call;
    QString notice; // empty when there is a call to open, and when nothing should happen
};

// The outcome of a conversation menu's operation: whether the service took it, and the notice to show
// (empty for none).
struct ImChatMenuOutcome
{
    bool done = false;
    QString notice;
};

// What the contact-card cell offers: the friends as the list holds them now, or the notice that says
// why there are none.
struct ImContactCardChoice
{
    QList<ImFriend> friends;
    QString notice; // empty when there are friends
};

// Starting a call: the call route's arguments, or the notice that says why not (empty when nothing is
// to be shown, as after a dismissed member picker or a group call message the service refused).
struct ImChatCallStart
{
    std::optional<ImRtcCallRouteArgs> call;
    QString notice;
};

// What the conversation screen draws, derived from the session's state at its last refresh.
struct ImChatView
{
    QString title;
    ImChatPresenceSubtitle presence;
    ImChatRows rows;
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
    // The pause between reloads, and between read marks, while events keep asking for them.
    static constexpr std::chrono::milliseconds kReloadSpacing{100};
    static constexpr std::chrono::milliseconds kReadMarkSpacing{300};

    // `conversationIdText` is the route's text, parsed as a number (0 when it is not one); a session
    // for an id below 1 loads, stores and sends nothing. `anchor` follows the window around that message.
    ImChatSession(state::ProviderContainer &container, QString conversationIdText, QString title,
                  std::optional<qint64> anchor, QObject *parent = nullptr);
    ~ImChatSession() override;

    // Follows the state, loads the cache and the outbox, owes the opening read mark (posted once the
    // chat is being read) and starts the retries; registers with the dispatcher. Called once, by the screen that shows the session.
    void open();
    // The screen has gone: nothing reaches it any more, nothing is stored or sent from now on (writes and
    // posts under way finish), the chat leaves the dispatcher and stops being the active conversation.
    void close();
    bool isOpen() const { return m_open && !m_closed; }

    qint64 conversationId() const override { return m_conversationId; }
    // The route's id text and title, as the pages the chat opens are given them.
    const QString &conversationIdText() const { return m_conversationIdText; }
    const QString &routeTitle() const { return m_title; }
    ImChatOutbox *outbox() const { return m_outbox; }
    // Hold-to-talk: its recordings go out through sendVoiceRecording(); close() disposes it.
    ImChatVoiceHold *voiceHold() const { return m_voiceHold; }
    // As of the last refresh (refresh() brings it up to date at once).
    const ImChatView &view() const { return m_view; }

    // The chat is the top page: it is the active conversation (none for an id below 1).
    void setOnTop(bool onTop);
    // The chat is being read: on top, its window active and not minimised. Messages of others are
    // marked read only while it is; becoming read marks those that arrived meanwhile (the first time,
    // those that arrived while the chat was closed).
    void setReading(bool reading);
    bool isReading() const { return m_reading; }

    // The composer's send of `text` (trimmed) with the quote and the mentions picked for it. False when
    // nothing was taken (a send under way, blank text, an id below 1); the composer keeps its text then.
    bool send(const QString &text);
    bool isSending() const { return m_sending; }
    // The quote that goes with the next text; none clears it.
    void setReplyDraft(std::optional<ImReplyComposerDraft> draft);
    const std::optional<ImReplyComposerDraft> &replyDraft() const { return m_replyDraft; }

    // The author label of a quoted message from `senderId`, as of the last refresh.
    QString quoteAuthorLabel(qint64 senderId) const;

    // Loads the followed messages again; completes when that load has ended, however it ended.
    QCoro::Task<> refreshMessages();

    // Mentions for the next text. True when the composer's text and selection open the member picker
    // now: no picker open, no send under way, a group conversation of the list, the profile loaded, and
    // a caret right after an "@" that starts a mention.
    bool wantsMentionPicker(const QString &text, qsizetype selectionStart, qsizetype selectionEnd) const;
    bool isMentionPickerOpen() const { return m_mentionPickerOpen; }
    void setMentionPickerOpen(bool open) { m_mentionPickerOpen = open; }
    // The picker's choice: records the mentions and gives the composer's new text and caret.
    ImComposerEdit applyMentionPickerResult(const QString &text, const ImMentionPickerResult &result);
    const ImComposerMentions &mentions() const { return m_mentions; }

    // The message actions. Those that wait complete with the notice to show (never empty): the screen
    // shows it while it is still shown.
    // The actions a row offers, in the sheet's order; empty for a session that is not open.
    QList<ImMessageAction> actionsFor(const ImChatLine &row) const;
    // The row becomes the quote of the next text (rows without an id of 1 or more are not quoted).
    void quote(const ImChatLine &row);
    // Sends a failed row again; "" when it went out, else "发送失败，请重试".
    QCoro::Task<QString> resend(ImChatLine row);
    // Recalls one of my messages: "消息已撤回", or "撤回失败（可能超时）" whatever the reason.
    QCoro::Task<QString> recall(qint64 messageId);
    ImForwardTargets forwardTargets() const;
    // Forwards one message to `targetConversationId`: "已转发", or "转发失败：" and the reason.
    QCoro::Task<QString> forward(qint64 targetConversationId, qint64 messageId);
    // The card's content read and the call's SFU session asked for. A card that does not parse or has
    // no call id gives its notice at once (the screen shows no progress for it).
    ImGroupCallJoin groupCallToJoin(const QString &content) const;
    QCoro::Task<ImGroupCallJoin> joinGroupCall(ImRtcCallRouteArgs call);

    // Attachments (im_chat_session_media.cpp): the picked file uploaded, then sent as one message
    // through the outbox. Each completes with the notice to show ("" for none): the upload's or the
    // picker's failure, a file over the service's limit (refused before anything is sent). Nothing is
    // sent, and nothing is to be shown, when the session closed while the upload ran.
    QCoro::Task<QString> sendPickedImage(ImImageSource source);
    QCoro::Task<QString> sendPickedVideo();
    QCoro::Task<QString> sendPickedFile();
    // The fixed demonstration point.
    void sendDemoLocation();
    ImContactCardChoice contactCardChoice() const;
    void sendContactCard(const ImFriend &friendRecord);
    // A finished voice recording of `seconds`: uploaded and sent as "audio".
    QCoro::Task<QString> sendVoiceRecording(QString path, double seconds);
    // Uploads of a file of at least this size show their progress on the screen.
    static constexpr qint64 kShownUploadBytes = 1024 * 1024;
    // The name of the large file being uploaded now (the newest), empty when none.
    QString uploadingName() const { return m_uploading.isEmpty() ? QString() : m_uploading.constLast(); }

    // Calls (im_chat_session_call.cpp). Picks the members of a group call: the chosen user ids, or none
    // when the picker was dismissed.
    using ImCallMemberPicker = std::function<QCoro::Task<std::optional<QList<qint64>>>(qint64 conversationId, qint64 myUserId)>;
    // Prepares a call in this conversation: the call id, the SFU session, the invite signals and, for
    // a group, the members picked by `pickMembers` and the group call message. A group conversation
    // is known from the conversation list, which is awaited (up to kConversationListWait) when it has
    // not loaded yet: an invite without a target would ring every member of a group.
    QCoro::Task<ImChatCallStart> startCall(bool isVideo, ImCallMemberPicker pickMembers);
    static constexpr std::chrono::seconds kConversationListWait{10};

    // The conversation menu's operations, on the conversation as the last refresh found it in the list
    // (im_chat_session_menu.cpp). Each completes with its outcome; none throws.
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

    // Derives the view now and tells changed() when it differs from the last one.
    void refresh();

    // ImOpenChat: what the dispatcher hands the chat.
    void reloadMessages() override;
    void incomingMessage() override;
    void ownMessage(const QString &clientMsgId) override;
    void readByOtherMember(qint64 readThroughMsgId) override;
    void reconnected() override;

    // How many read marks and event reloads this session has started (tests and benchmarks).
    int readMarksStarted() const;
    int reloadsStarted() const;

Q_SIGNALS:
    // view() changed.
    void changed();
    // A new message could not be sent (the screen shows its notice).
    void sendFailed();
    // uploadingName() changed.
    void uploadingChanged();

private:
    struct Inputs;

    void follow();
    void followGroup();
    void scheduleRefresh();
    Inputs read() const;
    QString anchorFamilyKey() const;
    void invalidateMessages();
    void loadLocalNow();
    QCoro::Task<> loadLocal();
    void completeLongReplayMessages(const ImReplayStore &store);
    QCoro::Task<> loadLongReplayMessages(ImReplayStore store);
    QCoro::Task<> loadAfterAcceptance(QString clientMsgId);
    QList<ImPendingLocal> shownEntries() const;
    void keepUnconfirmed(const QList<ImPendingLocal> &remaining);
    QCoro::Task<> markReadNow();
    QCoro::Task<> sendText(QString text, ImOutgoingExtras extras);
    void startRetryPassSoon();
    void writeReplayCache(const QList<ImMessage> &items);
    using ImContentOfUpload = std::function<QString(const ImAttachmentUploadResult &)>;
    QCoro::Task<QString> uploadAndSend(platform::SelectedFile file, QString contentType, ImContentOfUpload content,
                                       QString failureText);
    QCoro::Task<std::optional<QList<ImConversation>>> settledConversations() const;
    QCoro::Task<ImChatCallStart> startGroupCall(bool isVideo, ImCallMemberPicker pickMembers, QString callId,
                                                QString title, QString avatarUrl);

    state::ProviderContainer &m_container;
    QString m_conversationIdText;
    QString m_title;
    std::optional<qint64> m_anchor;
    qint64 m_conversationId = 0;

    ImChatOutbox *m_outbox;
    ImChatVoiceHold *m_voiceHold;
    async::CoalescedRunner *m_reloads;
    async::CoalescedRunner *m_readMarks;
    QList<ImMessage> m_replay;
    QList<ImMessage> m_lastCachedItems;
    QList<ImMessage> m_clearedItems; // the page that a history clear emptied, hidden until it reloads
    QList<ImPendingLocal> m_accepted; // taken by the service, shown until a loaded page holds them
    QSet<QString> m_sentHere; // client message ids of every entry this chat's outbox has held
    std::optional<ImReplyComposerDraft> m_replyDraft;
    ImComposerMentions m_mentions;
    QHash<qint64, QString> m_mentionTexts; // the text each mention was written with
    bool m_mentionPickerOpen = false;
    bool m_sending = false;
    bool m_open = false;
    bool m_closed = false;
    bool m_onTop = false;
    bool m_reading = false;
    bool m_unreadWhileAway = false;
    bool m_groupFollowed = false;
    bool m_pageLoadedOnce = false;
    bool m_refreshQueued = false;
    QStringList m_uploading; // names of the large files being uploaded, oldest first
    ImChatView m_view;
    state::ConsumerScope m_scope; // last: the subscriptions end first
};

} // namespace velmora::im
