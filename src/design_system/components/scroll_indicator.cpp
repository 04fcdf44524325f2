/*
 * Lays a draggable thumb over a scroll area's right edge and keeps it in step with the area's
 * vertical bar, which stays hidden but remains the only store of range and value. A range change,
 * a resize or a show re-places the overlay, while a value change only repaints it. Dragging runs
 * the other way: a mouse position becomes a bar value, and the bar's own signal then brings the
 * repaint. Painting and hit testing share one computed rectangle, so what is drawn is what can be
 * grabbed.
 */
#include "design_system/components/scroll_indicator.h"

#include "design_system/tokens/design_tokens.h"
#include "design_system/utils/painting.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace velmora::design {
namespace {

constexpr int kIndicatorWidth = 10;
constexpr int kThumbWidth = 4;
constexpr int kMinThumb = 32;

} // namespace

ScrollIndicator::ScrollIndicator(QAbstractScrollArea *area)
    : QWidget(area)
    , m_area(area)
{
    setCursor(Qt::ArrowCursor);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QScrollBar *bar = area->verticalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, this, [this] { place(); });
    connect(bar, &QScrollBar::valueChanged, this, [this] { update(); });
    area->installEventFilter(this);
    place();
}

void ScrollIndicator::place()
{
    const QRect viewport = m_area->viewport()->geometry();
    // QRect::right() is the last pixel inside, so the 1 makes both right edges coincide: a
    // viewport 300 wide puts the strip at x 290 to 299.
    setGeometry(viewport.right() + 1 - kIndicatorWidth, viewport.top(), kIndicatorWidth, viewport.height());
    setVisible(m_area->verticalScrollBar()->maximum() > 0);
    raise();
    update();
}

bool ScrollIndicator::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_area && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        place();
    return QWidget::eventFilter(watched, event);
}

// The thumb's share of the height is the page's share of the content. With height and page 400 and
// maximum 1200, the length is 400 * 400 / 1600 = 100, and value 600 gives top 300 * 600 / 1200 =
// 150. The minimum length keeps the thumb easy to hit in long content.
QRectF ScrollIndicator::thumb() const
{
    const QScrollBar *bar = m_area->verticalScrollBar();
    const qreal total = bar->maximum() + bar->pageStep();
    if (total <= 0)
        return {};
    const qreal length = std::max<qreal>(kMinThumb, height() * bar->pageStep() / total);
    const qreal top = bar->maximum() > 0 ? (height() - length) * bar->value() / bar->maximum() : 0;
    return QRectF(width() - kThumbWidth - 3, top, kThumbWidth, length);
}

void ScrollIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(QColor(tokens::kMuted), m_dragging ? 0.8 : 0.5));
    painter.drawRoundedRect(thumb(), kThumbWidth / 2.0, kThumbWidth / 2.0);
}

void ScrollIndicator::mousePressEvent(QMouseEvent *event)
{
    const QRectF box = thumb();
    if (event->button() != Qt::LeftButton || box.isEmpty())
        return;
    m_dragging = true;
    // Pressing beside the thumb moves it there first.
    m_grab = box.contains(QPointF(box.center().x(), event->position().y())) ? event->position().y() - box.top()
                                                                             : box.height() / 2;
    // Runs at once with the new grab offset: a press on the thumb keeps its place, one beside it
    // centres the thumb there.
    dragTo(event->position().y());
}

void ScrollIndicator::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging)
        dragTo(event->position().y());
}

void ScrollIndicator::mouseReleaseEvent(QMouseEvent *)
{
    m_dragging = false;
    update();
}

// The inverse of thumb(): with a travel of 300 and a maximum of 1200, a thumb top of 150 gives
// value 600. Positions beyond either end are clamped, and a thumb that fills the height has no
// travel to divide by.
void ScrollIndicator::dragTo(qreal y)
{
    QScrollBar *bar = m_area->verticalScrollBar();
    const qreal travel = height() - thumb().height();
    if (travel <= 0)
        return;
    Q_EMIT bar->sliderPressed(); // stops an animation, as grabbing the bar does
    bar->setValue(int(std::lround(std::clamp<qreal>((y - m_grab) / travel, 0, 1) * bar->maximum())));
}

} // namespace velmora::design
