/*
 * Holds a scale and an offset and turns them into the geometry of one child widget. Wheel, drag,
 * double click and resize all end in relayout(), which clamps the offset, moves the child and
 * emits transformChanged. The content's unscaled size is the view's own size, so a resize changes
 * both together.
 */
#include "features/im/screens/im_zoom_pan_view.h"

#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace velmora::im {
namespace {

// One notch of a mouse wheel (120 units) zooms by about a fifth.
constexpr qreal kWheelStep = 1.2;

// For a view of 400, content of 800 may sit from -400 to 0, while content of 300 is centred at 50.
// The first branch also keeps the lower bound of the clamp below its upper one.
qreal clampedAxis(qreal offset, qreal content, qreal view)
{
    if (content <= view)
        return (view - content) / 2;
    return std::clamp(offset, view - content, 0.0);
}

} // namespace

ImZoomPanView::ImZoomPanView(QWidget *content, QWidget *parent)
    : QWidget(parent)
    , m_content(content)
{
    m_content->setParent(this);
    // The content only paints: the view takes every pointer event.
    m_content->setAttribute(Qt::WA_TransparentForMouseEvents);
    setCursor(Qt::OpenHandCursor);
    relayout();
}

QPointF ImZoomPanView::clampedOffset(QPointF offset, QSizeF contentSize, QSizeF viewSize)
{
    return {clampedAxis(offset.x(), contentSize.width(), viewSize.width()),
            clampedAxis(offset.y(), contentSize.height(), viewSize.height())};
}

void ImZoomPanView::zoomTo(qreal scale, QPointF anchor)
{
    const qreal next = std::clamp(scale, kMinScale, kMaxScale);
    // At a zoom limit nothing changes, so no signal is emitted.
    if (qFuzzyCompare(next, m_scale))
        return;
    // The content point under the anchor stays under it.
    const QPointF contentPoint = (anchor - m_offset) / m_scale;
    // From scale 1 and offset 0, zooming to 2 about x = 100 gives 100 - 100 * 2 = -100. The clamp
    // in relayout() may then shift the point near an edge.
    m_offset = anchor - contentPoint * next;
    m_scale = next;
    relayout();
}

void ImZoomPanView::panBy(QPointF delta)
{
    m_offset += delta;
    relayout();
}

void ImZoomPanView::resetZoom()
{
    m_scale = 1.0;
    m_offset = {};
    relayout();
}

void ImZoomPanView::relayout()
{
    const QSizeF contentSize = QSizeF(size()) * m_scale;
    m_offset = clampedOffset(m_offset, contentSize, QSizeF(size()));
    m_content->setGeometry(QRectF(m_offset, contentSize).toRect());
    Q_EMIT transformChanged();
}

void ImZoomPanView::resizeEvent(QResizeEvent *)
{
    relayout();
}

void ImZoomPanView::wheelEvent(QWheelEvent *event)
{
    const qreal notches = event->angleDelta().y() / 120.0;
    // A purely horizontal wheel movement is left to the parent.
    if (notches == 0) {
        event->ignore();
        return;
    }
    // Steps multiply: two notches give 1.44, half a notch about 1.095, and negative ones zoom out.
    zoomTo(m_scale * std::pow(kWheelStep, notches), event->position());
    event->accept();
}

void ImZoomPanView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_dragging = true;
    m_lastDrag = event->position();
    setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void ImZoomPanView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    panBy(event->position() - m_lastDrag);
    // The pointer is recorded even when the clamp swallowed the movement, so dragging back moves
    // the content at once.
    m_lastDrag = event->position();
}

void ImZoomPanView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = false;
        setCursor(Qt::OpenHandCursor);
    }
}

// This does not begin a drag, so moving during the second press pans nothing.
void ImZoomPanView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (m_scale > kMinScale)
        resetZoom();
    else
        zoomTo(kDoubleClickScale, event->position());
}

} // namespace velmora::im
