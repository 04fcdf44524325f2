/*
 * Works out rectangles for the gallery, the speaker layout and the audio wrap from a pane size and
 * a tile count, and picks the renderer for a tile. The functions keep no state of their own, so
 * they can be called again on each resize. Each placement carries an index into the caller's tile
 * list. Negative sizes count as 0, and without tiles the lists are empty and their scroll lengths
 * 0, though the speaker geometry still names main index 0.
 */
#include "features/meeting/in_call/stage/meeting_stage_layout.h"

#include "features/meeting/screens/meeting_responsive.h"

#include <algorithm>
#include <cmath>

namespace velmora::meeting {
namespace {

constexpr qreal kWide = 900;
constexpr qreal kMainPadding = 8;

constexpr qreal kSidebarWidth = 260;
constexpr qreal kSidebarWidthLarge = 280;
constexpr qreal kSidebarLargeFrom = 1400;
constexpr qreal kSidebarPadding = 10;
constexpr qreal kSidebarGap = 8;
constexpr qreal kSidebarEntryHeight = 44 + 2 * 10; // the 44-pixel circle inside a 10-pixel padding

constexpr qreal kStripHeight = 100;
constexpr qreal kStripPadding = 8;
constexpr qreal kStripEntryWidth = 88;

constexpr QSizeF kSelfCard{108, 152};
constexpr qreal kSelfCardInset = 12;

} // namespace

bool meetingStageIsWide(qreal width)
{
    return width >= kWide;
}

MeetingVideoFit meetingTileVideoFit(MeetingTileRole role)
{
    return role == MeetingTileRole::speakerMain ? MeetingVideoFit::contain : MeetingVideoFit::cover;
}

MeetingGalleryGeometry meetingGalleryGeometry(QSizeF pane, int tileCount)
{
    MeetingGalleryGeometry g;
    const qreal width = std::max<qreal>(0, pane.width());
    // The width and the row count are divided by this, so it has to be at least 1 even for no
    // tiles.
    g.columns = MeetingResponsive::galleryCrossAxisCount(tileCount, pane.width());
    // The column count is tested before the width: a 1300-wide pane with 5 columns gets 1.45, not
    // 1.12.
    if (g.columns >= 5)
        g.aspect = 1.45;
    else if (width >= 1200)
        g.aspect = 1.12;
    else if (width >= kWide)
        g.aspect = 1.0;
    else
        g.aspect = 0.82;
    g.spacing = width >= kWide ? 12 : 8;
    // Takes off the outer spacing on both sides and the gaps between columns. For 1000 wide and 4
    // columns: (1000 - 24 - 36) / 4 = 235, and at aspect 1.0 the second row starts at 12 + 247 =
    // 259.
    const qreal cellWidth = std::max<qreal>(0, (width - 2 * g.spacing - (g.columns - 1) * g.spacing) / g.columns);
    const qreal cellHeight = cellWidth / g.aspect;
    for (int i = 0; i < tileCount; ++i) {
        const int column = i % g.columns;
        const int row = i / g.columns;
        g.cells.append({.tileIndex = i,
                        .role = MeetingTileRole::galleryCell,
                        .rect = QRectF(g.spacing + column * (cellWidth + g.spacing), g.spacing + row * (cellHeight + g.spacing),
                                       cellWidth, cellHeight)});
    }
    // Rounds up, so 7 tiles in 4 columns make 2 rows; with the cells above the content is 24 + 470
    // + 12 = 506 high.
    const int rows = (tileCount + g.columns - 1) / g.columns;
    g.contentHeight = rows > 0 ? 2 * g.spacing + rows * cellHeight + (rows - 1) * g.spacing : 0;
    return g;
}

MeetingSpeakerGeometry meetingSpeakerGeometry(QSizeF pane, int tileCount, int focusIndex)
{
    MeetingSpeakerGeometry g;
    const qreal width = std::max<qreal>(0, pane.width());
    const qreal height = std::max<qreal>(0, pane.height());
    // A focus index past the end falls back to the last tile, while `selected` below compares the
    // raw index: focus 5 of 3 tiles shows tile 2 and marks no entry. The inner max keeps the upper
    // bound from dropping below 0 without tiles, which std::clamp does not allow.
    g.mainIndex = std::clamp(focusIndex, 0, std::max(0, tileCount - 1));
    g.sidebar = meetingStageIsWide(width);
    QRectF mainArea;
    if (g.sidebar) {
        const qreal sidebarWidth = width >= kSidebarLargeFrom ? kSidebarWidthLarge : kSidebarWidth;
        mainArea = QRectF(0, 0, std::max<qreal>(0, width - sidebarWidth), height);
        // QRectF::right() is left plus width, without QRect's one-pixel offset, so the list starts
        // exactly where the main area ends.
        g.listArea = QRectF(mainArea.right(), 0, sidebarWidth, height);
        // The 1-pixel border on the sidebar's left is not part of its entries.
        const qreal entryWidth = std::max<qreal>(0, sidebarWidth - 1 - 2 * kSidebarPadding);
        for (int i = 0; i < tileCount; ++i) {
            g.entries.append({.tileIndex = i,
                              .role = MeetingTileRole::sidebarEntry,
                              .rect = QRectF(1 + kSidebarPadding, kSidebarPadding + i * (kSidebarEntryHeight + kSidebarGap),
                                             entryWidth, kSidebarEntryHeight),
                              .selected = i == focusIndex});
        }
        // Three tiles give 20 + 192 + 16 = 228.
        g.listExtent = tileCount > 0 ? 2 * kSidebarPadding + tileCount * kSidebarEntryHeight + (tileCount - 1) * kSidebarGap
                                     : 0;
    } else {
        mainArea = QRectF(0, 0, width, std::max<qreal>(0, height - kStripHeight));
        // In a pane less than 100 high the strip takes the whole height and the main area gets
        // none.
        g.listArea = QRectF(0, mainArea.bottom(), width, std::min(kStripHeight, height));
        const qreal entryHeight = std::max<qreal>(0, g.listArea.height() - kStripPadding);
        for (int i = 0; i < tileCount; ++i) {
            g.entries.append({.tileIndex = i,
                              .role = MeetingTileRole::stripEntry,
                              .rect = QRectF(kStripPadding + i * (kStripEntryWidth + kStripPadding), 0, kStripEntryWidth,
                                             entryHeight),
                              .selected = i == focusIndex});
        }
        g.listExtent = tileCount > 0 ? 2 * kStripPadding + tileCount * kStripEntryWidth + (tileCount - 1) * kStripPadding
                                     : 0;
    }
    // A main area of 16 or less in either direction has nothing left inside the padding; the main
    // tile then gets an empty rectangle at the area's corner instead of a negative size.
    const QRectF mainRect = mainArea.adjusted(kMainPadding, kMainPadding, -kMainPadding, -kMainPadding);
    g.main = {.tileIndex = g.mainIndex,
              .role = MeetingTileRole::speakerMain,
              .rect = mainRect.isValid() ? mainRect : QRectF(mainArea.topLeft(), QSizeF(0, 0))};
    return g;
}

std::optional<QRectF> meetingSelfCardRect(QSizeF mainTile, const QList<MeetingStageTile> &tiles, int mainIndex,
                                          bool localVideoOn)
{
    const bool hasSelf = std::any_of(tiles.cbegin(), tiles.cend(), [](const MeetingStageTile &t) { return t.isSelf; });
    // The range checks come before tiles[mainIndex], which must not be read out of bounds.
    if (!hasSelf || localVideoOn || mainIndex < 0 || mainIndex >= tiles.size() || tiles[mainIndex].isSelf)
        return std::nullopt;
    // In an 800 x 600 main tile the card starts at x = 680, y = 436.
    return QRectF(QPointF(mainTile.width() - kSelfCardInset - kSelfCard.width(),
                          mainTile.height() - kSelfCardInset - kSelfCard.height()),
                  kSelfCard);
}

MeetingAudioGeometry meetingAudioGeometry(qreal width, int tileCount, qreal labelLineHeight)
{
    MeetingAudioGeometry g;
    const bool wide = meetingStageIsWide(width);
    g.avatarRadius = wide ? 48 : 40;
    const qreal entryWidth = wide ? 120 : 100;
    const qreal padding = wide ? 24 : 12;
    const qreal gap = wide ? 24 : 16;
    const qreal rowGap = wide ? 20 : 16;
    const qreal entryHeight = 2 * g.avatarRadius + 8 + 2 * labelLineHeight + 16;
    // The set: at most 880 wide and centred when wide, the whole width otherwise.
    qreal setWidth = std::max<qreal>(0, width);
    if (wide)
        setWidth = std::min<qreal>(setWidth, 880);
    const qreal setLeft = (std::max<qreal>(0, width) - setWidth) / 2;
    const qreal inner = std::max<qreal>(0, setWidth - 2 * padding);
    // n entries need n * entryWidth + (n - 1) * gap, so one gap is added before dividing. At 1000
    // wide the set is 880 and its inside 832: (832 + 24) / 144 gives 5 per row. The minimum of 1
    // matters in very narrow panes, as a step of 0 would never end the loop below.
    const int perRow = std::max(1, int(std::floor((inner + gap) / (entryWidth + gap))));
    qreal top = padding;
    for (int first = 0; first < tileCount; first += perRow) {
        const int inRow = std::min(perRow, tileCount - first);
        const qreal rowWidth = inRow * entryWidth + (inRow - 1) * gap;
        // Each row is centred by its own width: at 1000 wide, a last row of 2 is 264 wide and
        // starts at 60 + 24 + 284 = 368.
        const qreal left = setLeft + padding + (inner - rowWidth) / 2;
        for (int i = 0; i < inRow; ++i)
            g.entries.append(QRectF(left + i * (entryWidth + gap), top, entryWidth, entryHeight));
        top += entryHeight + rowGap;
    }
    // `top` already includes a gap after the last row, which gives way to the bottom padding.
    g.contentHeight = tileCount > 0 ? top - rowGap + padding : 0;
    return g;
}

bool meetingSingleRemote(const QList<MeetingStageTile> &tiles)
{
    // Also true when there is no remote tile at all.
    return std::count_if(tiles.cbegin(), tiles.cend(), [](const MeetingStageTile &t) { return !t.isSelf; }) < 2;
}

std::optional<qint64> meetingRendererUserFor(const MeetingStageTile &tile, const QMap<qint64, bool> &renderersWithVideo,
                                             bool singleRemote)
{
    if (tile.isSelf)
        return std::nullopt;
    // Being held is enough here: the renderer is chosen even if its stream has no video, unlike in
    // the fallback below.
    if (tile.rtcUid && renderersWithVideo.contains(*tile.rtcUid))
        return tile.rtcUid;
    // With only user 42's renderer held and showing video, a lone remote tile with another id or
    // none borrows 42. With several remote tiles this could put one member's picture on another's
    // tile. The size check also guards first(), which needs a non-empty map.
    if (singleRemote && renderersWithVideo.size() == 1 && renderersWithVideo.first())
        return renderersWithVideo.firstKey();
    return std::nullopt;
}

} // namespace velmora::meeting
