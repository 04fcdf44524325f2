#pragma once

#include "core/navigation/route_args/meeting_route_args.h"
#include "features/meeting/application/meeting_start_options.h"
#include "features/workspace/kit/workspace_page.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <vector>

class QAbstractButton;
class QScrollArea;
class QVariantAnimation;
class QVBoxLayout;

namespace velmora::design {
class IconButton;
class TextArea;
}

namespace velmora::workspace {

class NegotiationPickers;
enum class NegotiationImageSource;

// The chat screen of one negotiation at "/negotiations/:negotiationId/room". The chat is local
// demonstration content: four sample messages, seeded once in the language active when the page is
// built (a change of language later does not translate them), and whatever the user sends, picks or
// copies stays in the page's memory. Only the meeting start is real: the start options sheet, the
// room created on the meeting service with a fresh six-digit password, then the pre-join screen.
//
// Object names: "negotiationVideoCall", "negotiationMore", "negotiationSummary" (bar); "negotiationMessages"
// (the list), "negotiationMessage:<index>" with "negotiationBubble", "negotiationMessageText",
// "negotiationFileName", "negotiationFileMeta", "negotiationMessageTime", "negotiationMessageStatus";
// "negotiationQuick:<index>"; "negotiationVoiceToggle", "negotiationComposer", "negotiationHoldToTalk",
// "negotiationEmoji", "negotiationPlus", "negotiationSend"; "negotiationPlusPanel" with
// "negotiationPlus:<key>".
class NegotiationRoomPage : public WorkspacePage
{
    Q_OBJECT
public:
    // `startOptions` asks how the meeting starts (the meeting lobby's sheet); without it no meeting starts.
    NegotiationRoomPage(state::ProviderContainer &container, QString negotiationId,
                        meeting::MeetingStartOptionsOpener startOptions, QWidget *parent = nullptr);
    ~NegotiationRoomPage() override;

    const QString &negotiationId() const { return m_negotiationId; }
    int messageCount() const;
    bool isVoiceInput() const { return m_voiceInput; }
    bool isPlusPanelOpen() const { return m_plusPanel; }

private:
    struct ChatMessage;
    struct PlusAction;

    static const QList<PlusAction> &_plusActions();
    static QString _formatBytes(qint64 bytes);
    static QString _now();

    void seedOnce();
    void _sendCurrentText();
    void _appendMessage(ChatMessage message);
    void _onTapPlusAction(const PlusAction &action);
    QCoro::Task<> _pickAlbum();
    QCoro::Task<> _pickCamera();
    QCoro::Task<> _pickFile();
    QCoro::Task<> pickImage(NegotiationImageSource source);
    QCoro::Task<> _onLongPressMessage(int index);
    QCoro::Task<> _openMeeting(meeting::MeetingCallMode mode);

    QList<QWidget *> buildActions();
    QWidget *buildTitle();
    QWidget *buildBottomBar();
    QWidget *buildPlusPanel();
    QWidget *_messageRow(const ChatMessage &message, int index);
    QWidget *_messageContent(const ChatMessage &message);
    void setVoiceInput(bool voice);
    void setPlusPanel(bool open);
    void refreshComposer();
    void scrollToEnd();
    void notice(const TextPair &text);

    state::ProviderContainer &m_container;
    QString m_negotiationId;
    meeting::MeetingStartOptionsOpener m_startOptions;
    bool m_seeded = false;
    bool m_voiceInput = false;
    bool m_plusPanel = false;
    std::shared_ptr<NegotiationPickers> m_pickers;
    std::vector<ChatMessage> m_messages;

    QScrollArea *m_list = nullptr;
    QVBoxLayout *m_rows = nullptr;
    design::TextArea *m_composer = nullptr;
    design::IconButton *m_voiceToggle = nullptr;
    QAbstractButton *m_holdToTalk = nullptr;
    QAbstractButton *m_send = nullptr;
    QWidget *m_plusPanelBox = nullptr;
    QVariantAnimation *m_plusAnimation = nullptr;
    QVariantAnimation *m_scrollAnimation = nullptr;
};

} // namespace velmora::workspace
