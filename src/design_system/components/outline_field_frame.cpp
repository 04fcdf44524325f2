/*
 * Paints a text field's fill, border and leading icon behind an editor that sits in a row layout.
 * The editor keeps the real focus: the frame passes its own focus on to it, watches its focus
 * events and repaints, and the border's colour and width are worked out afresh from hasFocus() at
 * each paint. The icon is only painted, so updateMargins() has to keep room for it.
 */
#include "design_system/components/outline_field_frame.h"

#include "design_system/theme/app_theme.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

namespace velmora::design {
namespace {

constexpr int kLeadingStart = 12;   // from the frame's edge to the leading icon
constexpr int kLeadingGap = 12;     // from the leading icon to the text
constexpr int kTrailingMin = 40;    // the trailing view's box is at least this wide and high
constexpr int kTrailingEnd = 4;     // from the trailing box to the frame's edge

} // namespace

void styleFieldEditor(QWidget *editor, const TextStyle &text, const QColor &hintColor)
{
    // Starts from the editor's own palette, so the roles not set here keep their colours.
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, text.color);
    palette.setColor(QPalette::PlaceholderText, hintColor);
    editor->setPalette(palette);
    editor->setFont(text.font());
    editor->setAutoFillBackground(false);
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        line->setFrame(false);
        line->setTextMargins(0, 0, 0, 0);
    }
    // A scroll area draws its content on a separate viewport, which needs its own background
    // turned off for the frame to show through.
    if (auto *area = qobject_cast<QAbstractScrollArea *>(editor)) {
        area->setFrameShape(QFrame::NoFrame);
        area->viewport()->setAutoFillBackground(false);
    }
}

FieldLook FieldLook::fromTheme()
{
    return fromTheme(currentTheme());
}

// Takes over only the theme's colours, widths and radius; the padding stays at FieldLook's
// default.
FieldLook FieldLook::fromTheme(const AppTheme &theme)
{
    const InputTheme &input = theme.input;
    FieldLook look;
    look.fill = input.fill;
    look.enabledBorder = input.enabledBorder;
    look.enabledBorderWidth = input.enabledBorderWidth;
    look.focusedBorder = input.focusedBorder;
    look.focusedBorderWidth = input.focusedBorderWidth;
    look.radius = input.radius;
    return look;
}

OutlineFieldFrame::OutlineFieldFrame(QWidget *editor, const FieldLook &look, QWidget *parent)
    : QWidget(parent)
    , m_editor(editor)
    , m_look(look)
    , m_row(new QHBoxLayout(this))
{
    m_row->setSpacing(0);
    // The layout makes the editor a child of the frame, and the stretch of 1 gives it the width
    // that the trailing box leaves.
    m_row->addWidget(editor, 1);
    editor->installEventFilter(this);
    setFocusProxy(editor);
    updateMargins();
}

void OutlineFieldFrame::setLeadingIcon(Icon icon, const QColor &color, int size)
{
    m_leading = icon;
    m_leadingColor = color;
    m_leadingSize = size;
    updateMargins();
    update();
}

void OutlineFieldFrame::setTrailingView(QWidget *view)
{
    if (!view)
        return;
    // The box gives a small view the minimum size and centres it. It has to exist before
    // updateMargins(), which tells from the pointer whether a trailing view is there.
    m_trailingBox = new QWidget(this);
    m_trailingBox->setMinimumSize(kTrailingMin, kTrailingMin);
    auto *box = new QHBoxLayout(m_trailingBox);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(view, 0, Qt::AlignCenter);
    m_row->addWidget(m_trailingBox, 0, Qt::AlignVCenter);
    updateMargins();
}

QColor OutlineFieldFrame::borderColor() const
{
    return m_editor->hasFocus() ? m_look.focusedBorder : m_look.enabledBorder;
}

qreal OutlineFieldFrame::borderWidth() const
{
    return m_editor->hasFocus() ? m_look.focusedBorderWidth : m_look.enabledBorderWidth;
}

void OutlineFieldFrame::updateMargins()
{
    const QMargins &p = m_look.padding;
    // A 24 px icon puts the text at 12 + 24 + 12 = 48, in place of the look's left padding, not in
    // addition to it.
    const int left = m_leading ? kLeadingStart + m_leadingSize + kLeadingGap : p.left();
    const int right = m_trailingBox ? kTrailingEnd : p.right();
    m_row->setContentsMargins(left, p.top(), right, p.bottom());
    if (m_trailingBox)
        m_row->setSpacing(4);
}

void OutlineFieldFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal width = borderWidth();
    // A pen straddles its path, so the path is moved in by half the border's width and its radius
    // shrinks alike: a 2 px border with radius 4 is stroked 1 px inside with radius 3, and its
    // outer edge meets the fill's.
    const QRectF box = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    const qreal radius = std::max<qreal>(0, m_look.radius - width / 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_look.fill);
    painter.drawRoundedRect(QRectF(rect()), m_look.radius, m_look.radius);
    painter.setPen(QPen(borderColor(), width));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, radius, radius);
    if (m_leading) {
        const QRectF iconBox(kLeadingStart, (height() - m_leadingSize) / 2.0, m_leadingSize, m_leadingSize);
        paintIcon(painter, iconBox, *m_leading, m_leadingColor, m_leadingSize);
    }
}

// Only watches: the event goes on to the editor, which still handles its own focus.
bool OutlineFieldFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_editor && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

} // namespace velmora::design
