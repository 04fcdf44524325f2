/*
 * Turns a list of content rectangles and a scroll offset into child tile widgets for the part in
 * view. New placements, a changed offset and a resize each clamp the offset to 0..maxOffset() and
 * then run place(), which moves widgets between m_shown, keyed by placement index, and the pool in
 * m_spare. Widgets are hidden and pooled rather than deleted, and as children of the scroller they
 * go when it does.
 */
#include "features/meeting/in_call/stage/meeting_tile_scroller.h"

#include <QWheelEvent>

#include <algorithm>

namespace velmora::meeting {

MeetingTileScroller::MeetingTileScroller(Qt::Orientation orientation, MeetingSpeakingPulse *pulse,
                                         std::function<void(int)> onTap, QWidget *parent)
    : QWidget(parent)
    , m_orientation(orientation)
    , m_pulse(pulse)
    , m_onTap(std::move(onTap))
{}

// Until the first call there are no placements, so place() never reaches the still empty m_viewOf.
void MeetingTileScroller::setPlacements(QList<MeetingTilePlacement> placements, qreal extent, ViewOf viewOf)
{
    m_placements = std::move(placements);
    m_viewOf = std::move(viewOf);
    m_extent = extent;
    m_offset = std::clamp(m_offset, 0.0, maxOffset());
    place();
}

qreal MeetingTileScroller::maxOffset() const
{
    const qreal viewport = m_orientation == Qt::Vertical ? height() : width();
    // The floor of 0 keeps the bounds of std::clamp in order: an extent of 900 in a viewport of
    // 600 scrolls up to 300, an extent of 400 not at all.
    return std::max<qreal>(0, m_extent - viewport);
}

void MeetingTileScroller::setOffset(qreal offset)
{
    offset = std::clamp(offset, 0.0, maxOffset());
    if (offset == m_offset)
        return;
    m_offset = offset;
    place();
}

QList<MeetingStageTileWidget *> MeetingTileScroller::shownTiles() const
{
    QList<MeetingStageTileWidget *> shown;
    // The map is sorted by placement index, which gives the view order.
    for (const auto &[index, widget] : m_shown) {
        if (!widget->isHidden())
            shown.append(widget);
    }
    return shown;
}

void MeetingTileScroller::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_offset = std::clamp(m_offset, 0.0, maxOffset());
    place();
}

void MeetingTileScroller::wheelEvent(QWheelEvent *event)
{
    // Pixel deltas are used as they come; without one, half the angle delta counts, so a usual
    // notch of 120 scrolls by 60.
    const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() / 2 : event->pixelDelta();
    // A horizontal run falls back to the vertical delta, so a plain wheel scrolls it too.
    const int along = m_orientation == Qt::Vertical ? delta.y() : (delta.x() != 0 ? delta.x() : delta.y());
    const qreal before = m_offset;
    setOffset(m_offset - along);
    // At either end the clamped offset does not move, and the event is left for the parent.
    event->setAccepted(m_offset != before);
}

void MeetingTileScroller::place()
{
    const QPointF shift = m_orientation == Qt::Vertical ? QPointF(0, -m_offset) : QPointF(-m_offset, 0);
    const QRectF viewport = rect();
    std::map<int, QRect> inView;
    for (int i = 0; i < m_placements.size(); ++i) {
        const QRect box = m_placements.at(i).rect.translated(shift).toAlignedRect();
        if (viewport.intersects(box) && !box.isEmpty())
            inView.emplace(i, box);
    }
    // Widgets of placements that left the view are free for those that came into it.
    for (auto it = m_shown.begin(); it != m_shown.end();) {
        if (inView.contains(it->first)) {
            ++it;
            continue;
        }
        it->second->hide();
        m_spare.push_back(it->second);
        it = m_shown.erase(it);
    }
    for (const auto &[index, box] : inView) {
        // A new index gets a null entry here, which the branch below fills through the reference.
        MeetingStageTileWidget *&widget = m_shown[index];
        if (!widget) {
            if (m_spare.empty()) {
                widget = new MeetingStageTileWidget(m_pulse, m_onTap, this);
            } else {
                widget = m_spare.back();
                m_spare.pop_back();
            }
        }
        widget->setView(m_viewOf(m_placements.at(index)));
        widget->setBox(box);
        widget->show();
    }
    Q_EMIT shownChanged();
}

} // namespace velmora::meeting
