/*
 * Builds the bar at the foot of a conversation from a growing text field, tool buttons and a
 * self-painted send button. User input leaves through the Callbacks, each tested before its call
 * because it may be empty, and Enter in the field ends in the same onSend as a click on the send
 * button. State comes back through setters for sending, hint, quote and voice colour: closing the
 * quote, for instance, only reports, and the strip goes when hideQuote() is called. An event
 * filter on the microphone turns mouse, key and touch events into paired hold and release calls.
 */
#include "features/im/chat/im_chat_composer.h"

#include "design_system/components/icon_button.h"
#include "design_system/components/icon_view.h"
#include "design_system/components/spinner.h"
#include "design_system/components/styled_label.h"
#include "design_system/theme/app_theme.h"
#include "design_system/utils/icons.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velmora::im {

namespace {

// Written alpha first; this QColor constructor ignores the alpha byte and makes an opaque colour.
const QColor kBorder(0xFFE5E7EB);
const QColor kFieldFill(0xFFF3F4F6);
const QColor kIconGrey(0xFF6B7280);

// Used for the viewport margins and again in fitHeight(), so that the fixed height keeps room for
// whole lines.
constexpr int kFieldVerticalPadding = 8;

// The button has no parent yet: the layout it is added to gives it one, and with that an owner.
design::IconButton *toolButton(design::Icon icon, const QString &name, const QString &tip)
{
    auto *button = new design::IconButton(icon, kIconGrey);
    button->setObjectName(name);
    button->setToolTip(tip);
    button->setBoxSize(36);
    button->setGlyphSize(24);
    return button;
}

} // namespace

ImComposerInput::ImComposerInput(QWidget *parent)
    : QPlainTextEdit(parent)
{
    const design::AppTheme &theme = design::currentTheme();
    setFont(theme.text.bodyLarge.font());
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Leaves the viewport margins below as the padding; a document margin would take space that
    // fitHeight() does not count.
    document()->setDocumentMargin(0);
    setViewportMargins(12, kFieldVerticalPadding, 12, kFieldVerticalPadding);
    // Base fills the viewport and Window the margins around it, so both get the fill colour to
    // look like one field.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, kFieldFill);
    palette.setColor(QPalette::Window, kFieldFill);
    palette.setColor(QPalette::Text, theme.text.bodyLarge.color);
    palette.setColor(QPalette::PlaceholderText, QColor(0xFF9CA3AF));
    setPalette(palette);
    setAutoFillBackground(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Typing, deleting and rewrapping all change the document's size, so this one signal keeps the
    // height up to date.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { fitHeight(); });
    fitHeight();
}

// Enter submits with any modifier except Shift, and the key is consumed even when no callback is
// set, so it never adds a line. Read-only is not checked on that path, while Shift+Enter does
// check it, because insertPlainText() works on a read-only field too.
void ImComposerInput::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !(event->modifiers() & Qt::ShiftModifier)) {
        event->accept();
        if (m_onSubmitted)
            m_onSubmitted();
        return;
    }
    if (enter) {
        // Shift+Enter: a plain line break, not the paragraph separator Qt would put for Shift.
        if (!isReadOnly())
            insertPlainText(QStringLiteral("\n"));
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// A new width can wrap the text into a different number of lines. The base class lays the text out
// first, so fitHeight() counts the new lines.
void ImComposerInput::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    fitHeight();
}

// Turns the line count into a fixed height, held between kMinLines and kMaxLines; beyond that the
// field scrolls. With a line spacing of 20, two lines give 2 * 20 + 2 * 8 + 4 = 60 pixels, and six
// lines are shown as four, 100 pixels.
void ImComposerInput::fitHeight()
{
    // A plain-text document's layout measures its height in lines.
    const int lines = int(std::ceil(document()->documentLayout()->documentSize().height()));
    const int shown = std::clamp(lines, kMinLines, kMaxLines);
    if (shown == m_lines && height() > 0 && m_lines > 0)
        return;
    // Stored before setFixedHeight(), whose resize event calls back into fitHeight(): the nested
    // call finds the count unchanged and returns, which ends the recursion.
    m_lines = shown;
    const int lineHeight = fontMetrics().lineSpacing();
    setFixedHeight(shown * lineHeight + 2 * kFieldVerticalPadding + 4);
}

ImChatSendButton::ImChatSendButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("imChatSendButton"));
    setCursor(Qt::PointingHandCursor);
    // A click leaves the keyboard focus in the text field, so typing can go on.
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(kSide, kSide);
    setToolTip(QStringLiteral("发送"));
}

// Disabling the button stops clicks while busy, and the timer runs only for that time. m_timer is
// 0 when no timer runs, which keeps a second one from being started. m_frame is not reset, so the
// next ring goes on from the last frame.
void ImChatSendButton::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    setEnabled(!busy);
    if (busy && !m_timer)
        m_timer = startTimer(16);
    else if (!busy && m_timer) {
        killTimer(m_timer);
        m_timer = 0;
    }
    update();
}

void ImChatSendButton::timerEvent(QTimerEvent *event)
{
    // The base class can run timers on this object too, so only the ring's own id advances the
    // frame.
    if (event->timerId() == m_timer) {
        ++m_frame;
        update();
    }
}

void ImChatSendButton::paintEvent(QPaintEvent *)
{
    const design::AppTheme &theme = design::currentTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the antialiased edge inside the widget: a side of 34 gives a
    // circle 33 wide, and the ring inset by 9 on each side is 15 wide.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_busy ? theme.colors.primary.lighter(150) : theme.colors.primary);
    painter.drawEllipse(box);
    if (m_busy) {
        const QRectF ring = box.adjusted(9, 9, -9, -9);
        design::paintSpinnerFrame(painter, ring, theme.colors.onPrimary, 2, m_frame);
    } else {
        design::paintIcon(painter, box, design::Icon::send, theme.colors.onPrimary, 18);
    }
}

ImChatComposer::ImChatComposer(Callbacks callbacks, QWidget *parent)
    : QWidget(parent)
    , m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("imChatComposerBar"));
    const design::AppTheme &theme = design::currentTheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);

    // The quote strip.
    m_quoteStrip = new QWidget;
    m_quoteStrip->setObjectName(QStringLiteral("imChatQuoteStrip"));
    auto *strip = new QHBoxLayout(m_quoteStrip);
    strip->setContentsMargins(8, 4, 0, 4);
    strip->setSpacing(8);
    strip->addWidget(new design::IconView(design::Icon::formatQuote, kIconGrey, 20), 0, Qt::AlignTop);
    auto *quoteTexts = new QVBoxLayout;
    quoteTexts->setSpacing(2);
    m_quoteAuthor = new design::StyledLabel(QString(), theme.text.labelMedium.withColor(theme.colors.primary));
    m_quoteAuthor->setObjectName(QStringLiteral("imChatQuoteAuthor"));
    m_quoteAuthor->setMaxLines(1);
    m_quoteExcerpt = new design::StyledLabel(QString(), theme.text.bodySmall.withColor(kIconGrey));
    m_quoteExcerpt->setObjectName(QStringLiteral("imChatQuoteExcerpt"));
    m_quoteExcerpt->setMaxLines(2);
    quoteTexts->addWidget(m_quoteAuthor);
    quoteTexts->addWidget(m_quoteExcerpt);
    strip->addLayout(quoteTexts, 1);
    auto *closeQuote = toolButton(design::Icon::close, QStringLiteral("imChatQuoteClose"), QStringLiteral("取消引用"));
    closeQuote->setBoxSize(32);
    closeQuote->setGlyphSize(18);
    // Only reports the press; the strip stays until hideQuote().
    connect(closeQuote, &QAbstractButton::clicked, this, [this] {
        if (m_callbacks.onCancelQuote)
            m_callbacks.onCancelQuote();
    });
    strip->addWidget(closeQuote, 0, Qt::AlignTop);
    // An explicit hide lasts when the composer itself is shown, so the strip waits for
    // showQuote().
    m_quoteStrip->hide();
    column->addWidget(m_quoteStrip);

    // The input row, aligned to its bottom edge.
    auto *row = new QHBoxLayout;
    row->setSpacing(4);
    m_emoji = toolButton(design::Icon::insertEmoticon, QStringLiteral("imChatEmojiButton"), QStringLiteral("表情"));
    connect(m_emoji, &QAbstractButton::clicked, this, [this] {
        if (m_callbacks.onEmoji)
            m_callbacks.onEmoji();
    });
    row->addWidget(m_emoji, 0, Qt::AlignBottom);
    m_input = new ImComposerInput;
    // Typing changes both the text and the caret, so one keystroke can report twice; onEdited has
    // to cope with repeats.
    const auto edited = [this] {
        if (m_callbacks.onEdited)
            m_callbacks.onEdited();
    };
    connect(m_input, &QPlainTextEdit::textChanged, this, edited);
    connect(m_input, &QPlainTextEdit::cursorPositionChanged, this, edited);
    m_input->setObjectName(QStringLiteral("imChatComposer"));
    m_input->setOnSubmitted([this] {
        if (m_callbacks.onSend)
            m_callbacks.onSend();
    });
    row->addWidget(m_input, 1, Qt::AlignBottom);
    m_voice = toolButton(design::Icon::mic, QStringLiteral("imChatVoiceButton"), QStringLiteral("按住说话"));
    // The presses are taken from eventFilter() rather than from the button's signals.
    m_voice->installEventFilter(this);
    row->addWidget(m_voice, 0, Qt::AlignBottom);
    m_attach = toolButton(design::Icon::addCircleOutline, QStringLiteral("imChatAttachButton"), QStringLiteral("更多功能"));
    connect(m_attach, &QAbstractButton::clicked, this, [this] {
        if (m_callbacks.onAttach)
            m_callbacks.onAttach();
    });
    row->addWidget(m_attach, 0, Qt::AlignBottom);
    m_send = new ImChatSendButton;
    connect(m_send, &QAbstractButton::clicked, this, [this] {
        if (!m_send->isBusy() && m_callbacks.onSend)
            m_callbacks.onSend();
    });
    row->addWidget(m_send, 0, Qt::AlignBottom);
    column->addLayout(row);
    // The height follows the layout, so the bar grows with the field and the quote strip instead
    // of taking spare space.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QString ImChatComposer::text() const { return m_input->toPlainText(); }

void ImChatComposer::clearText() { m_input->clear(); }

// The start is never above the end, even for a selection dragged backwards.
std::pair<qsizetype, qsizetype> ImChatComposer::selection() const
{
    const QTextCursor cursor = m_input->textCursor();
    return {cursor.selectionStart(), cursor.selectionEnd()};
}

// Replacing the text also resets the undo history. onEdited can run from inside this call, first
// while the caret is not yet in its final place, so a caller reacting to edits must expect that.
// The caret is clamped to the text: 9 in a text of 5 units becomes 5, and -1 becomes 0.
void ImChatComposer::setTextAndCaret(const QString &text, qsizetype caret)
{
    m_input->setPlainText(text);
    QTextCursor cursor = m_input->textCursor();
    cursor.setPosition(int(std::clamp<qsizetype>(caret, 0, text.size())));
    m_input->setTextCursor(cursor);
}

// Read-only rather than disabled: the field keeps its focus and its text stays readable while the
// send runs.
void ImChatComposer::setSending(bool sending)
{
    m_input->setReadOnly(sending);
    m_send->setBusy(sending);
}

void ImChatComposer::setHint(const QString &hint)
{
    if (m_input->placeholderText() == hint)
        return;
    m_input->setPlaceholderText(hint);
    // The field repaints its hint only when the hint appears or goes, not when it changes.
    m_input->viewport()->update();
}

void ImChatComposer::showQuote(const QString &author, const QString &excerpt)
{
    m_quoteAuthor->setText(QStringLiteral("引用 ") + author);
    m_quoteExcerpt->setText(excerpt);
    m_quoteStrip->show();
}

void ImChatComposer::hideQuote() { m_quoteStrip->hide(); }

// Asks for the strip's own hidden flag, since isVisible() would also be false whenever the
// composer is off screen.
bool ImChatComposer::isQuoteShown() const { return !m_quoteStrip->isHidden(); }

// Set from outside: voiceHeld() does not colour the microphone, so a press alone leaves it grey.
void ImChatComposer::setVoiceActive(bool active)
{
    m_voice->setGlyphColor(active ? design::currentTheme().colors.primary : kIconGrey);
}

// Reports only changes, so presses and releases alternate however many events arrive. The state is
// stored before the callback runs, so an event raised from inside it is compared with the new
// state.
void ImChatComposer::voiceHeld(bool held)
{
    if (held == m_voiceHeld)
        return;
    m_voiceHeld = held;
    const std::function<void()> &callback = held ? m_callbacks.onVoicePressed : m_callbacks.onVoiceReleased;
    if (callback)
        callback();
}

bool ImChatComposer::eventFilter(QObject *watched, QEvent *event)
{
    // The raw presses of the microphone: a button's own pressed and released signals also fire when
    // the pointer leaves and comes back, which must not end a hold.
    if (watched != m_voice)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    // The second of two quick presses arrives as a double click in place of a press; without this
    // case its hold would be missed. Consuming the event keeps the button from handling the left
    // press itself, while other buttons pass through.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            voiceHeld(true);
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            voiceHeld(false);
            return true;
        }
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Space)
            break;
        // A held key sends repeated presses, and on some platforms releases, which would break one
        // hold into many. They are consumed here without changing the state, so the button does
        // not act on them either.
        if (!key->isAutoRepeat()) {
            m_voiceHeldByKey = event->type() == QEvent::KeyPress;
            voiceHeld(m_voiceHeldByKey);
        }
        return true;
    }
    case QEvent::FocusOut:
        // The key's release goes elsewhere now (the mouse's comes back to the button it grabbed).
        if (m_voiceHeldByKey) {
            m_voiceHeldByKey = false;
            voiceHeld(false);
        }
        break;
    // No release follows a cancelled touch, so the hold ends here; without a hold this does
    // nothing.
    case QEvent::TouchCancel:
        voiceHeld(false);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void ImChatComposer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    // The top pixel row is the dividing line; the layout's margin of 8 keeps the children off it.
    painter.fillRect(QRect(0, 0, width(), 1), kBorder);
}

} // namespace velmora::im
