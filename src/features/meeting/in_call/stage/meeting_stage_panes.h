#pragma once

#include "features/meeting/in_call/stage/meeting_stage_tile.h"

#include <QWidget>

#include <functional>

namespace velmora::meeting {

class MeetingSpeakingPulse;
class MeetingTileScroller;

// What the panes draw: the tiles, the media, and (speaker) the focus index.
struct MeetingStagePaneInput
{
    QList<MeetingStageTile> tiles;
    MeetingStageMedia media;
    int focusIndex = 0;
    bool wideScreen = false;
};

// The gallery: a grid of cells (meetingGalleryGeometry of the pane's size) that scrolls vertically.
class MeetingGalleryPane : public QWidget
{
    Q_OBJECT
public:
    MeetingGalleryPane(MeetingSpeakingPulse *pulse, QWidget *parent = nullptr);

    void setInput(const MeetingStagePaneInput &input);
    MeetingTileScroller *grid() const { return m_grid; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();

    MeetingTileScroller *m_grid;
    MeetingStagePaneInput m_input;
    MeetingTileViewFacts m_facts;
};

// The speaker layout: the main tile (the focus index clamped), with the own card while somebody else is
// main and the own video is off, and every tile in a sidebar (wide) or a strip (narrow) whose taps call
// `onFocus` with the tapped index.
class MeetingSpeakerPane : public QWidget
{
    Q_OBJECT
public:
    MeetingSpeakerPane(MeetingSpeakingPulse *pulse, std::function<void(int)> onFocus, QWidget *parent = nullptr);

    void setInput(const MeetingStagePaneInput &input);
    MeetingStageTileWidget *mainTile() const { return m_main; }
    // The sidebar on a wide pane, else the strip.
    MeetingTileScroller *list() const { return m_sidebar ? m_sidebarList : m_strip; }
    bool sidebar() const { return m_sidebar; }

Q_SIGNALS:
    // The tiles shown may have changed: the pane was laid out again, or its list placed its entries.
    void shownChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();

    MeetingStageTileWidget *m_main;
    MeetingTileScroller *m_sidebarList;
    MeetingTileScroller *m_strip;
    MeetingStagePaneInput m_input;
    MeetingTileViewFacts m_facts;
    bool m_sidebar = false;
    QRectF m_listArea;
};

} // namespace velmora::meeting
