/*
 * Builds three field widgets, each an editor inside an OutlineFieldFrame held by a margin-free
 * column. The constructors style the editor from the current theme, give the frame its padding and
 * make the editor the focus proxy, so focusing the outer widget focuses the editor. Two of them
 * have a fixed height; the text area recomputes its own in fitHeight() whenever its document
 * layout reports a new size or the widget is resized.
 */
#include "design_system/components/text_inputs.h"

#include "design_system/components/outline_field_frame.h"
#include "design_system/theme/app_theme.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <cmath>

namespace velmora::design {
namespace {

constexpr int kInputBoxHeight = 56;

QColor hintColor()
{
    const ColorScheme &colors = currentTheme().colors;
    // A scheme may leave onSurfaceVariant unset, which shows as an invalid QColor.
    return colors.onSurfaceVariant.isValid() ? colors.onSurfaceVariant : colors.onSurface;
}

// Reports the search action key to input methods.
class SearchLineEdit : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override
    {
        if (query == Qt::ImEnterKeyType)
            return int(Qt::EnterKeySearch);
        return QLineEdit::inputMethodQuery(query);
    }
};

QVBoxLayout *bareColumn(QWidget *owner)
{
    auto *column = new QVBoxLayout(owner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

} // namespace

AppInput::AppInput(const QString &hint, QWidget *parent)
    : QWidget(parent)
    , m_edit(new QLineEdit)
{
    const TextStyle text = currentTheme().text.bodyMedium;
    m_edit->setReadOnly(true);
    m_edit->setPlaceholderText(hint);
    styleFieldEditor(m_edit, text, hintColor());
    FieldLook look = FieldLook::fromTheme();
    look.padding = QMargins(16, 12, 16, 12);
    auto *frame = new OutlineFieldFrame(m_edit, look);
    // The line height plus the 12 above and 12 below from the padding: a line height of 20 gives a
    // frame 44 high, centred in the 56 box.
    frame->setFixedHeight(int(std::ceil(text.lineHeight())) + 24);
    bareColumn(this)->addWidget(frame, 0, Qt::AlignVCenter);
    setFixedHeight(kInputBoxHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusProxy(m_edit);
}

QSize AppInput::sizeHint() const { return QSize(QWidget::sizeHint().width(), kInputBoxHeight); }

// The limits are corrected so that 1 <= m_minLines <= m_maxLines, which std::clamp() in
// fitHeight() requires: 3 and 2 become 3 and 3, 0 and 0 become 1 and 1.
TextArea::TextArea(const QString &hint, int minLines, int maxLines, QWidget *parent)
    : QWidget(parent)
    , m_edit(new QPlainTextEdit)
    , m_minLines(std::max(1, minLines))
    , m_maxLines(std::max(std::max(1, minLines), maxLines))
{
    m_edit->setPlaceholderText(hint);
    m_edit->setTabChangesFocus(true);
    m_edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_edit->document()->setDocumentMargin(0);
    m_edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    styleFieldEditor(m_edit, currentTheme().text.bodyLarge, hintColor());
    if (m_maxLines == 1)
        m_edit->installEventFilter(this);
    FieldLook look = FieldLook::fromTheme();
    look.padding = QMargins(16, 16, 16, 16);
    m_frame = new OutlineFieldFrame(m_edit, look);
    bareColumn(this)->addWidget(m_frame);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusProxy(m_edit);
    // Edits and rewrapping both change the document size, so this one signal covers both. It is
    // connected after m_frame is set because fitHeight() reads it.
    connect(m_edit->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { fitHeight(); });
    fitHeight();
}

// Sizes from the inside out: the editor, then the frame with its padding, then this widget, each
// from the height just set. With limits 2 and 5, one line of text shows 2 lines, four show 4 and
// nine show 5, the rest reached by scrolling.
void TextArea::fitHeight()
{
    // A plain-text document's layout measures its height in lines.
    const int lines = int(std::ceil(m_edit->document()->documentLayout()->documentSize().height()));
    const int shown = std::clamp(lines, m_minLines, m_maxLines);
    const int lineHeight = m_edit->fontMetrics().lineSpacing();
    const QMargins pad = m_frame->look().padding;
    // A line's height plus a little room for the editor's own frame-less margin.
    m_edit->setFixedHeight(shown * lineHeight + 2 * m_edit->contentsMargins().top() + 4);
    m_frame->setFixedHeight(m_edit->height() + pad.top() + pad.bottom());
    setFixedHeight(m_frame->height());
    m_lines = shown;
}

bool TextArea::eventFilter(QObject *watched, QEvent *event)
{
    // Runs before the editor sees the key, so returning true swallows it; the filter is installed
    // only when m_maxLines is 1.
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return true; // a single-line field takes no line break
    }
    return QWidget::eventFilter(watched, event);
}

void TextArea::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new width can wrap the text into a different number of lines. The heights settle because
    // setting the same fixed height again causes no further resize.
    fitHeight();
}

SearchInput::SearchInput(const QString &hint, std::function<void(const QString &)> onSubmitted, QWidget *parent)
    : QWidget(parent)
    , m_edit(new SearchLineEdit)
{
    const AppTheme &theme = currentTheme();
    m_edit->setPlaceholderText(hint);
    styleFieldEditor(m_edit, theme.text.bodyMedium, hintColor());
    FieldLook look = FieldLook::fromTheme();
    look.padding = QMargins(16, 12, 16, 12);
    auto *frame = new OutlineFieldFrame(m_edit, look);
    frame->setLeadingIcon(Icon::search, hintColor(), 22);
    bareColumn(this)->addWidget(frame);
    setFixedHeight(kInputBoxHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusProxy(m_edit);
    // Calling an empty std::function throws, so the signal is connected only when there is a
    // callback. The text is read at the moment Enter is pressed.
    if (onSubmitted) {
        connect(m_edit, &QLineEdit::returnPressed, this,
                [this, onSubmitted = std::move(onSubmitted)] { onSubmitted(m_edit->text()); });
    }
}

} // namespace velmora::design
