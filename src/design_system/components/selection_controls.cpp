/*
 * Paints a check box, a switch and a row of segments by hand, reading the current theme on each
 * paint. The check box and the switch leave checked state and clicks to QAbstractButton and only
 * draw the result. The segmented button tracks the pressed and selected index itself, and reports
 * a choice when press and release fall on the same segment. Its sizing, hit testing and painting
 * all divide the width by the same integer arithmetic, so they agree on where a segment lies.
 */
#include "design_system/components/selection_controls.h"

#include "design_system/theme/app_theme.h"
#include "design_system/utils/icons.h"
#include "design_system/utils/painting.h"
#include "design_system/utils/styled_text.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace velmora::design {
namespace {

constexpr int kCheckBoxSide = 18;
constexpr int kCheckBoxTarget = 40;
constexpr int kCheckBoxGap = 4;
constexpr int kSegmentHeight = 40;
constexpr int kSegmentPadding = 12;
constexpr int kSegmentCheck = 18;
constexpr int kSegmentCheckGap = 8;
constexpr int kSegmentLabelLines = 3;
constexpr int kSegmentPaddingV = 8;

// Multiplies the alpha instead of replacing it, so a colour that is already translucent stays
// proportionally so: 0.5 faded by 0.38 becomes 0.19.
QColor faded(QColor color, qreal alpha)
{
    color.setAlphaF(color.alphaF() * alpha);
    return color;
}

TextStyle checkBoxText() { return currentTheme().text.bodyMedium.withColor(currentTheme().colors.onSurface); }
TextStyle segmentText() { return currentTheme().text.labelLarge.withColor(currentTheme().colors.onSurface); }

// The room a segment of `width` leaves its label beside a glyph; every segment counts with one, so the
// height does not change with the selection.
qreal segmentLabelRoom(qreal width) { return std::max<qreal>(0, width - 2 * kSegmentPadding - kSegmentCheck - kSegmentCheckGap); }

} // namespace

AppCheckBox::AppCheckBox(const QString &label, QWidget *parent)
    : QAbstractButton(parent)
{
    setText(label);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The fixed size policy makes this the actual size in a layout. A label 61.3 wide gives 40 + 4 +
// 62 + 2 = 108; rounding up and the 2 spare keep the text from being cut by a fraction of a pixel.
QSize AppCheckBox::sizeHint() const
{
    const StyledText label(text(), checkBoxText(), 1);
    return QSize(kCheckBoxTarget + kCheckBoxGap + int(std::ceil(label.naturalWidth())) + 2, kCheckBoxTarget);
}

void AppCheckBox::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = currentTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal alpha = isEnabled() ? 1.0 : 0.38;
    // The box sits in the middle of this square, which also bounds the highlight circle; the
    // square is centred vertically in case the widget is taller than the hint.
    const QRectF target(0, (height() - kCheckBoxTarget) / 2.0, kCheckBoxTarget, kCheckBoxTarget);
    if (isEnabled() && (isDown() || hasFocus() || underMouse())) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(faded(isChecked() ? theme.colors.primary : theme.colors.onSurface, 0.08));
        painter.drawEllipse(target);
    }
    const QRectF box(target.center() - QPointF(kCheckBoxSide / 2.0, kCheckBoxSide / 2.0),
                     QSizeF(kCheckBoxSide, kCheckBoxSide));
    if (isChecked()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(faded(theme.colors.primary, alpha));
        painter.drawRoundedRect(box, 2, 2);
        paintIcon(painter, box, Icon::check, faded(theme.colors.onPrimary, alpha), 16);
    } else {
        painter.setPen(QPen(faded(theme.colors.onSurfaceVariant, alpha), 2));
        painter.setBrush(Qt::NoBrush);
        // A pen 2 wide straddles its path, so the inset of 1 puts the outer edge of the stroke on
        // the edge of the box, the same size as the checked fill.
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 2, 2);
    }
    const TextStyle style = checkBoxText().withColor(faded(checkBoxText().color, alpha));
    const StyledText label(text(), style, 1);
    const qreal left = kCheckBoxTarget + kCheckBoxGap;
    label.paint(painter, QPointF(left, (height() - style.lineHeight()) / 2.0), std::max<qreal>(0, width() - left));
}

AppSwitch::AppSwitch(QWidget *parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// All positions derive from a 52 by 32 track centred in the widget. Switched on, the thumb is 24
// wide and spans 24 to 48 of the track; switched off, it is 16 wide and spans 8 to 24.
void AppSwitch::paintEvent(QPaintEvent *)
{
    const ColorScheme &colors = currentTheme().colors;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal alpha = isEnabled() ? 1.0 : 0.38;
    const QRectF track = QRectF(0, 0, 52, 32).translated((width() - 52) / 2.0, (height() - 32) / 2.0);
    const qreal radius = track.height() / 2;
    if (isChecked()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(faded(colors.primary, alpha));
        painter.drawRoundedRect(track, radius, radius);
        const QRectF thumb(track.right() - 4 - 24, track.center().y() - 12, 24, 24);
        painter.setBrush(faded(colors.onPrimary, alpha));
        painter.drawEllipse(thumb);
    } else {
        painter.setPen(QPen(faded(colors.outline, alpha), 2));
        painter.setBrush(faded(colors.surfaceContainerHighest, alpha));
        painter.drawRoundedRect(track.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
        const QRectF thumb(track.left() + 8, track.center().y() - 8, 16, 16);
        painter.setPen(Qt::NoPen);
        painter.setBrush(faded(colors.outline, alpha));
        painter.drawEllipse(thumb);
    }
    if (isEnabled() && (isDown() || hasFocus())) {
        // These are the centres of the two thumbs, 36 and 16 from the track's left edge. The
        // highlight's radius of 20 reaches 4 beyond the track above, below and at the near end.
        const qreal x = isChecked() ? track.right() - 16 : track.left() + 16;
        painter.setPen(Qt::NoPen);
        painter.setBrush(faded(isChecked() ? colors.primary : colors.onSurface, 0.10));
        painter.drawEllipse(QPointF(x, track.center().y()), 20, 20);
    }
}

SegmentedButton::SegmentedButton(const QStringList &labels, int selected, std::function<void(int)> onSelected,
                                 QWidget *parent)
    : QWidget(parent)
    , m_labels(labels)
    , m_selected(selected)
    , m_onSelected(std::move(onSelected))
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The label needing the most lines sets the height for the whole row. At width 300 three segments
// get 100 each, which leaves 100 - 24 - 18 - 8 = 50 for text; if one label takes two lines of
// height 20 there, the row is 40 + 16 = 56 high.
int SegmentedButton::heightForWidth(int width) const
{
    const int count = int(m_labels.size());
    if (count == 0)
        return kSegmentHeight;
    int lines = 1;
    for (int i = 0; i < count; ++i) {
        // Subtracting rounded edges hands out the remainder: width 100 in three gives 33, 33 and
        // 34. It must match segmentRect(), or text would be measured at another width than it is
        // painted at.
        const int segment = width * (i + 1) / count - width * i / count;
        lines = std::max(lines, StyledText(m_labels.at(i), segmentText(), kSegmentLabelLines).lineCount(segmentLabelRoom(segment)));
    }
    const int text = int(std::ceil(lines * segmentText().lineHeight())) + 2 * kSegmentPaddingV;
    return std::max(kSegmentHeight, text);
}

void SegmentedButton::setLabels(const QStringList &labels)
{
    m_labels = labels;
    updateGeometry();
    update();
}

// Does not call the callback, so a caller can bring the control in line with its own state without
// being notified in return.
void SegmentedButton::setSelected(int index)
{
    if (index == m_selected)
        return;
    m_selected = index;
    update();
}

// Each right edge is the next segment's left edge, so there are no gaps or overlaps. An index out
// of range gives an empty rectangle.
QRect SegmentedButton::segmentRect(int index) const
{
    const int count = int(m_labels.size());
    if (index < 0 || index >= count)
        return {};
    const int left = width() * index / count;
    const int right = width() * (index + 1) / count;
    return QRect(left, 0, right - left, height());
}

// Every segment is as wide as the widest label needs with a glyph beside it, since the row is
// divided equally.
QSize SegmentedButton::sizeHint() const
{
    qreal widest = 0;
    for (const QString &label : m_labels)
        widest = std::max(widest, StyledText(label, segmentText(), 1).naturalWidth());
    const int segment = int(std::ceil(widest)) + 2 * kSegmentPadding + kSegmentCheck + kSegmentCheckGap;
    const int natural = segment * int(m_labels.size());
    // As high as the labels need at the width it has (a second line where one does not fit).
    return QSize(natural, heightForWidth(width() > 0 ? width() : natural));
}

// The hinted height depends on the width, so a width change can make it stale and the layout has
// to ask again. The comparison avoids a new request once the height is right.
void SegmentedButton::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (heightForWidth(width()) != height())
        updateGeometry();
}

// Judged with the glyph's room taken off, as heightForWidth() does, so the answer does not depend
// on which segment is selected.
bool SegmentedButton::isLabelCut(int index) const
{
    if (index < 0 || index >= m_labels.size())
        return false;
    return StyledText(m_labels.at(index), segmentText(), kSegmentLabelLines).isCut(segmentLabelRoom(segmentRect(index).width()));
}

QSize SegmentedButton::minimumSizeHint() const { return QSize(48 * int(m_labels.size()), kSegmentHeight); }

// The list may be shorter than the labels; segments past its end show no glyph. The size needs no
// update because room for a glyph is already counted in every segment.
void SegmentedButton::setIcons(const QList<Icon> &icons)
{
    m_icons = icons;
    update();
}

// Once set, these replace the theme's colours for unselected labels and for the outline and
// dividers; the selected segment keeps the theme's.
void SegmentedButton::setSurfaceColors(const QColor &label, const QColor &outline)
{
    m_labelColor = label;
    m_outlineColor = outline;
    update();
}

void SegmentedButton::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = currentTheme();
    const QColor outlineColor = m_outlineColor.value_or(theme.colors.outline);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half pixel puts the centre of the 1 wide pen in the middle of the edge pixels, so the
    // whole stroke falls inside the widget.
    const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = outline.height() / 2;
    const QPainterPath shape = roundedRectPath(outline, radius);

    painter.save();
    // The clip rounds the outer corners of the end segments' fills. It is lifted before the
    // outline is drawn, as it would cut away the outer half of that stroke.
    painter.setClipPath(shape);
    for (int i = 0; i < m_labels.size(); ++i) {
        const QRectF segment = segmentRect(i);
        if (i == m_selected)
            painter.fillRect(segment, theme.colors.secondaryContainer);
        if (i == m_pressed)
            painter.fillRect(segment, faded(theme.colors.onSurface, 0.10));
        if (i > 0)
            painter.fillRect(QRectF(segment.left(), 0, 1, height()), outlineColor);
    }
    painter.restore();
    painter.setPen(QPen(outlineColor, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);

    for (int i = 0; i < m_labels.size(); ++i) {
        const QRectF segment = segmentRect(i);
        const bool selected = i == m_selected;
        const TextStyle style = selected ? segmentText().withColor(theme.colors.onSecondaryContainer)
                                         : segmentText().withColor(m_labelColor.value_or(theme.colors.onSurface));
        const StyledText label(m_labels.at(i), style, kSegmentLabelLines, Qt::AlignHCenter);
        // The selected segment shows the check mark; the others their own glyph, when they have one.
        const std::optional<Icon> glyph = selected ? std::optional<Icon>(Icon::check)
                                                   : (i < m_icons.size() ? std::optional<Icon>(m_icons.at(i)) : std::nullopt);
        // Glyph and label are centred as one group. In a segment 150 wide with a glyph, the room
        // is 150 - 24 - 26 = 100; a label 60 wide takes 61, the group is 87, and so the glyph
        // starts at 75 - 43.5 = 31.5 and the text at 57.5.
        const qreal checkWidth = glyph ? kSegmentCheck + kSegmentCheckGap : 0;
        const qreal room = std::max<qreal>(0, segment.width() - 2 * kSegmentPadding - checkWidth);
        const QSizeF labelSize = label.sizeForWidth(room);
        const qreal labelWidth = std::min(std::ceil(labelSize.width()) + 1, room);
        qreal x = segment.center().x() - (labelWidth + checkWidth) / 2;
        if (glyph) {
            paintIcon(painter, QRectF(x, segment.center().y() - kSegmentCheck / 2.0, kSegmentCheck, kSegmentCheck),
                      *glyph, style.color, kSegmentCheck);
            x += checkWidth;
        }
        label.paint(painter, QPointF(x, segment.center().y() - labelSize.height() / 2), labelWidth);
    }
}

int SegmentedButton::segmentAt(const QPoint &point) const
{
    for (int i = 0; i < m_labels.size(); ++i) {
        if (segmentRect(i).contains(point))
            return i;
    }
    return -1;
}

void SegmentedButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // Becomes -1 when the point is in no segment, which the release then ignores.
    m_pressed = segmentAt(event->position().toPoint());
    update();
}

void SegmentedButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    // Clears the pressed state whatever follows, so sliding off the segment before letting go
    // cancels the choice.
    const int pressed = std::exchange(m_pressed, -1);
    update();
    if (pressed < 0 || pressed == m_selected || segmentAt(event->position().toPoint()) != pressed)
        return;
    // Stored before the callback, which therefore already finds the new selection in place. The
    // update() above only schedules a repaint, so that paint shows it too.
    m_selected = pressed;
    if (m_onSelected)
        m_onSelected(pressed);
}

} // namespace velmora::design
