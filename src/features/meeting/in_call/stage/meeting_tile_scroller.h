#pragma once

#include "features/meeting/in_call/stage/meeting_stage_tile.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <map>
#include <vector>

namespace velmora::meeting {

class MeetingSpeakingPulse;

// A scrolling run of stage tiles (the gallery grid, the speaker sidebar or strip): the placements are put
// by their content rectangles less the scroll offset, and only those that meet the viewport get a widget
// that is shown, with the view that `viewOf` works out for it then, so tiles out of view neither paint nor
// take frames, and a room of thousands builds views for the few a viewport holds. A placement keeps its
// widget while it stays in view; one that leaves gives it up for the next to come, so there are never more
// widgets than a viewport has held at once. The wheel scrolls along the orientation. shownChanged()
// follows every placing (new placements, a scroll, a resize), so the stage knows which tiles are on screen.
class MeetingTileScroller : public QWidget
{
    Q_OBJECT
public:
    MeetingTileScroller(Qt::Orientation orientation, MeetingSpeakingPulse *pulse, std::function<void(int)> onTap,
                        QWidget *parent = nullptr);

    // The view of a placement that comes into view, as its owner sees it at that moment.
    using ViewOf = std::function<MeetingTileView(const MeetingTilePlacement &)>;
    // `extent` is the content's length along the orientation. The shown placements get their views again
    // at once, and at every later placing.
    void setPlacements(QList<MeetingTilePlacement> placements, qreal extent, ViewOf viewOf);
    qreal offset() const { return m_offset; }
    void setOffset(qreal offset);
    qreal maxOffset() const;
    // The tile widgets now shown, in view order: what the stage tells the SFU it shows
    // (MeetingInCallStage::shownVideoUserIds).
    QList<MeetingStageTileWidget *> shownTiles() const;

Q_SIGNALS:
    // The views were placed again: the tiles shown may have changed.
    void shownChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void place();

    Qt::Orientation m_orientation;
    MeetingSpeakingPulse *m_pulse;
    std::function<void(int)> m_onTap;
    QList<MeetingTilePlacement> m_placements;
    ViewOf m_viewOf;
    qreal m_extent = 0;
    qreal m_offset = 0;
    std::map<int, MeetingStageTileWidget *> m_shown; // by placement index
    std::vector<MeetingStageTileWidget *> m_spare;   // hidden, for the next view that comes into view
};

} // namespace velmora::meeting
