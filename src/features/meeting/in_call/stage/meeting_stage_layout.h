#pragma once

// Where the stage puts its tiles, worked out without widgets: the gallery grid, the speaker layout (one
// main tile with a sidebar on wide panes or a strip below on narrow ones) and the audio stage's wrap.
// Rectangles are in the coordinates of the scrolled content (the pane's own for the main tile); the
// widgets move them by their scroll offset and show only those that meet the viewport.

#include "features/meeting/application/room/meeting_stage_tiles.h"

#include <QList>
#include <QMap>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace velmora::meeting {

enum class MeetingStageLayout { gallery, speaker };

// How a video fills its box: cover crops, contain letterboxes.
enum class MeetingVideoFit { cover, contain };

// A pane is wide from 900 logical pixels on.
bool meetingStageIsWide(qreal width);

// The roles a tile can take on the stage.
enum class MeetingTileRole { galleryCell, speakerMain, sidebarEntry, stripEntry };

// The main tile letterboxes its video; every other role crops it. The own video is mirrored in every role.
MeetingVideoFit meetingTileVideoFit(MeetingTileRole role);

struct MeetingTilePlacement
{
    int tileIndex = 0;
    MeetingTileRole role = MeetingTileRole::galleryCell;
    QRectF rect;
    // A sidebar or strip entry whose index is the focus index itself (not the clamped one).
    bool selected = false;

    friend bool operator==(const MeetingTilePlacement &, const MeetingTilePlacement &) = default;
};

struct MeetingGalleryGeometry
{
    int columns = 2;
    qreal aspect = 1;  // cell width to height
    qreal spacing = 8; // between cells and around the grid
    QList<MeetingTilePlacement> cells;
    qreal contentHeight = 0; // what scrolls vertically
};

// Columns by MeetingResponsive; aspect 1.45 from 5 columns, else 1.12 from 1200 wide, 1.0 from 900, else
// 0.82; spacing and padding 12 from 900 wide, else 8.
MeetingGalleryGeometry meetingGalleryGeometry(QSizeF pane, int tileCount);

struct MeetingSpeakerGeometry
{
    int mainIndex = 0;                     // the focus index clamped to the tiles
    MeetingTilePlacement main;             // 8 in from the main area's edges
    bool sidebar = false;                  // wide: a sidebar at the right; narrow: a strip below
    QRectF listArea;                       // the sidebar or strip, in pane coordinates
    QList<MeetingTilePlacement> entries;   // in the list's own scrolled coordinates
    qreal listExtent = 0;                  // the list's scrolled length (height or width)
};

// Wide: the sidebar 280 wide from 1400, else 260, entries 64 high with 10 around and 8 between; narrow:
// the strip 100 high below, entries 88 wide with 8 left, right and bottom and 8 between.
MeetingSpeakerGeometry meetingSpeakerGeometry(QSizeF pane, int tileCount, int focusIndex);

// The 108 x 152 card of the own tile at the main tile's bottom right (12 in), in main-tile coordinates;
// none when there is no own tile, the main tile is the own one, or the own video shows.
std::optional<QRectF> meetingSelfCardRect(QSizeF mainTile, const QList<MeetingStageTile> &tiles, int mainIndex,
                                          bool localVideoOn);

struct MeetingAudioGeometry
{
    qreal avatarRadius = 40;
    QList<QRectF> entries; // in the scrolled content, one per tile
    qreal contentHeight = 0;
};

// Wide (900 on): avatar radius 48, entries 120 wide, padding 24, 24 between entries and 20 between rows,
// the set at most 880 wide at the top centre; narrow: 40, 100, 12, 16 and 16. Rows are centred. An entry
// is the avatar, 8, two lines of `labelLineHeight` and a 16-pixel glyph.
MeetingAudioGeometry meetingAudioGeometry(qreal width, int tileCount, qreal labelLineHeight);

// The user id whose renderer shows a tile: its own rtcUid when a renderer is held for it; else, for a
// remote tile with the single-remote flag set (fewer than two remote tiles), the one renderer held, when
// exactly one is and it has video. `renderersWithVideo` maps each held renderer's user id to whether its
// stream has a video track. None for the own tile.
std::optional<qint64> meetingRendererUserFor(const MeetingStageTile &tile, const QMap<qint64, bool> &renderersWithVideo,
                                             bool singleRemote);
// Fewer than two tiles that are not the own.
bool meetingSingleRemote(const QList<MeetingStageTile> &tiles);

} // namespace velmora::meeting
