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

void MeetingTileScroller::setViews(QList<MeetingTileView> views, qreal extent)
{
    m_views = std::move(views);
    m_extent = extent;
    m_offset = std::clamp(m_offset, 0.0, maxOffset());
    place();
}

qreal MeetingTileScroller::maxOffset() const
{
    const qreal viewport = m_orientation == Qt::Vertical ? height() : width();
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
    for (std::size_t i = 0; i < m_widgets.size() && int(i) < m_views.size(); ++i) {
        if (!m_widgets[i]->isHidden())
            shown.append(m_widgets[i]);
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
    const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() / 2 : event->pixelDelta();
    const int along = m_orientation == Qt::Vertical ? delta.y() : (delta.x() != 0 ? delta.x() : delta.y());
    const qreal before = m_offset;
    setOffset(m_offset - along);
    event->setAccepted(m_offset != before);
}

void MeetingTileScroller::place()
{
    const QPointF shift = m_orientation == Qt::Vertical ? QPointF(0, -m_offset) : QPointF(-m_offset, 0);
    const QRectF viewport = rect();
    for (int i = 0; i < m_views.size(); ++i) {
        const QRect box = m_views[i].placement.rect.translated(shift).toAlignedRect();
        const bool inView = viewport.intersects(box) && !box.isEmpty();
        if (!inView) {
            if (std::size_t(i) < m_widgets.size())
                m_widgets[std::size_t(i)]->hide();
            continue;
        }
        while (m_widgets.size() <= std::size_t(i))
            m_widgets.push_back(new MeetingStageTileWidget(m_pulse, m_onTap, this));
        MeetingStageTileWidget *widget = m_widgets[std::size_t(i)];
        widget->setView(m_views[i]);
        widget->setBox(box);
        widget->show();
    }
    for (std::size_t i = std::size_t(m_views.size()); i < m_widgets.size(); ++i)
        m_widgets[i]->hide();
}

} // namespace velmora::meeting
