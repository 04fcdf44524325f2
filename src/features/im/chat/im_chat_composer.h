#pragma once

#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QWidget>

#include <functional>
#include <utility>

namespace velmora::design {
class IconButton;
class StyledLabel;
}

namespace velmora::im {

// The composer's text field: one to four lines high, growing with its text. Enter sends (the
// submitted callback), Shift+Enter starts a new line.
class ImComposerInput : public QPlainTextEdit
{
    Q_OBJECT
public:
    static constexpr int kMinLines = 1;
    static constexpr int kMaxLines = 4;

    explicit ImComposerInput(QWidget *parent = nullptr);

    void setOnSubmitted(std::function<void()> onSubmitted) { m_onSubmitted = std::move(onSubmitted); }
    // The number of lines the field is high now.
    int visibleLines() const { return m_lines; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitHeight();

    std::function<void()> m_onSubmitted;
    int m_lines = 0;
};

// The round send button: a send arrow, or a small progress ring while a text is being sent (it does
// not react then).
class ImChatSendButton : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int kSide = 34;

    explicit ImChatSendButton(QWidget *parent = nullptr);

    bool isBusy() const { return m_busy; }
    void setBusy(bool busy);

    QSize sizeHint() const override { return {kSide, kSide}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    bool m_busy = false;
    int m_frame = 0;
    int m_timer = 0;
};

// The composer at the foot of a conversation: the quote strip (when a message is quoted) over the row
// of the emoji button, the text field, the hold-to-talk microphone, the attachment button and the send
// button. It shows what the screen tells it and reports presses; the screen decides.
class ImChatComposer : public QWidget
{
    Q_OBJECT
public:
    struct Callbacks
    {
        std::function<void()> onSend;          // the send button and Enter in the field
        std::function<void()> onCancelQuote;   // the quote strip's close button
        std::function<void()> onEmoji;         // the emoji button
        // Every change of the field's text or caret.
        std::function<void()> onEdited;
        std::function<void()> onAttach; // the attachment button
        // The microphone held down (the left button, or Space while it has the focus) and let go; a
        // cancelled touch, and for a key hold a lost focus, let go too. Key repeats are not presses.
        std::function<void()> onVoicePressed;
        std::function<void()> onVoiceReleased;
    };

    explicit ImChatComposer(Callbacks callbacks, QWidget *parent = nullptr);

    ImComposerInput *input() const { return m_input; }
    ImChatSendButton *sendButton() const { return m_send; }
    QString text() const;
    void clearText();
    // The field's selection (start == end for a caret), in UTF-16 code units.
    std::pair<qsizetype, qsizetype> selection() const;
    // Replaces the text and puts a collapsed caret at `caret`.
    void setTextAndCaret(const QString &text, qsizetype caret);

    // While sending the field is read-only and the send button spins.
    void setSending(bool sending);
    void setHint(const QString &hint);
    // Shows the quote strip with "引用 <author>" over the excerpt; hideQuote() removes it.
    void showQuote(const QString &author, const QString &excerpt);
    void hideQuote();
    bool isQuoteShown() const;

    // The microphone shows in the accent colour while a hold is under way.
    void setVoiceActive(bool active);

    // The emoji, microphone and attachment buttons.
    design::IconButton *emojiButton() const { return m_emoji; }
    design::IconButton *voiceButton() const { return m_voice; }
    design::IconButton *attachButton() const { return m_attach; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void voiceHeld(bool held);

    Callbacks m_callbacks;
    bool m_voiceHeld = false;
    bool m_voiceHeldByKey = false;
    QWidget *m_quoteStrip;
    design::StyledLabel *m_quoteAuthor;
    design::StyledLabel *m_quoteExcerpt;
    design::IconButton *m_emoji;
    ImComposerInput *m_input;
    design::IconButton *m_voice;
    design::IconButton *m_attach;
    ImChatSendButton *m_send;
};

} // namespace velmora::im
