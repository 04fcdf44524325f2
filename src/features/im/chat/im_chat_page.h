#pragma once

#include "features/im/chat/im_chat_entry.h"
#include "features/im/chat/im_chat_outbox.h"
#include "features/im/chat/im_chat_session.h"

#include "core/navigation/page.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace velmora::im {

class ImChatComposer;
class ImChatHeader;
class ImChatListView;
class ImChatSession;
class ImVoicePlayback;

// "/im/chat/:conversationId": one conversation. The header (title, the peer's presence, the
// conversation menu), the messages (the loaded page merged with the local cache and the outbox), and
// the composer. The page only paints its ImChatSession and forwards input to it and its parts (the
// timeline, the read marks, the draft, the operations), which hold the state, the stores, the outbox
// and the read marks. The page tells the session when it is the top page (the active conversation) and
// the read marks when it is being read (its window active and not minimised).
class ImChatPage : public navigation::Page
{
    Q_OBJECT
public:
    // `conversationIdText` is the path's text; it is parsed as a number (0 when it is not one), and
    // the screen does nothing for an id below 1. `anchor` opens the window around that message.
    ImChatPage(state::ProviderContainer &container, QString conversationIdText, QString title,
               std::optional<qint64> anchor, QWidget *parent = nullptr);
    ~ImChatPage() override;

    ImChatSession *session() const { return m_session; }
    qint64 conversationId() const;
    ImChatOutbox *outbox() const;
    ImChatHeader *header() const { return m_header; }
    ImChatComposer *composer() const { return m_composer; }
    ImChatListView *messageList() const { return m_list; }
    ImVoicePlayback *voicePlayback() const { return m_voice; }
    bool isSending() const;
    // True while the load-failure view stands in for the list.
    bool isShowingLoadError() const;

    // The composer's send: the trimmed text with the quote and the mentions picked for it.
    void send();
    // The quote that goes with the next text; none clears it.
    void setReplyDraft(std::optional<ImReplyComposerDraft> draft);
    const std::optional<ImReplyComposerDraft> &replyDraft() const;

    // Loads the followed messages again; completes when that load has ended, however it ended.
    QCoro::Task<> onRefreshImMessages();

    // Opens the conversation's history search (the menu's "查找聊天内容", and Ctrl+F).
    void openSearch();

    // The layer over the messages and the composer while a voice message is recorded.
    QWidget *voiceOverlay() const { return m_voiceOverlay; }

    void retranslate() override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void paint();
    // A tap on a row's body (a voice message, a picture, a video, a file, a location, a contact card).
    void openRow(const QString &key);
    // A tap on the join button under a text holding a meeting invitation.
    void joinMeeting(const QString &key);
    void followWindow();
    void updateReading();
    void becomeActive();
    // The row shown under `key` as of the last paint.
    std::optional<ImChatEntry> entryOfKey(const QString &key) const;
    void showRowActions(const QString &key);
    // A tap on a group call's card: its SFU session asked for under a progress dialog, then the call.
    QCoro::Task<> joinGroupCall(QString content);
    // The emoji button: the chosen emoji replaces the composer's selection.
    QCoro::Task<> openEmojiPicker();
    // A typed "@" in a group: the member picker, its choice written at the end of the text.
    QCoro::Task<> openMentionPicker();
    // The header's "更多": the conversation menu, then what the chosen row does (im_chat_page_menu.cpp).
    QCoro::Task<> openConversationMenu();
    QCoro::Task<> openMessageTtlSheet();
    QCoro::Task<> confirmThen(QString title, QString text, QString confirmLabel, bool destructive,
                              std::function<QCoro::Task<ImChatMenuOutcome>()> operation, bool closeAfter);
    void openSubpage(const QString &subpage);
    void closeScreen();

    // The attachment sheet and what its cells do (im_chat_page_attachments.cpp).
    QCoro::Task<> _openAttachmentSheet();
    // Shows the notice that `sending` completes with, while the screen is still shown.
    QCoro::Task<> noticeAfter(QCoro::Task<QString> sending);
    QCoro::Task<> _showShareContactCardSheet();
    QCoro::Task<> _startImRtcCall(bool isVideo);
    // The microphone's hold: the icon's colour and the recording layer follow its phase.
    void paintVoiceHold();
    void paintUploadProgress();
    void placeVoiceOverlay();

    ImChatSession *m_session;
    ImVoicePlayback *m_voice;
    QString m_scrollSignature;
    QPointer<QWidget> m_watchedWindow;

    ImChatHeader *m_header;
    QWidget *m_body;
    ImChatListView *m_list;
    QWidget *m_loadError;
    ImChatComposer *m_composer;
    QWidget *m_uploadStrip;
    QWidget *m_voiceOverlay;
};

} // namespace velmora::im
