// Where the stage puts its tiles: the gallery's columns, aspects and spacing at the boundary widths, the
// speaker layout's focus clamp, sidebar and strip, the own card, the audio stage's wrap, and which renderer
// shows a tile (the single-remote fallback).

#include "features/meeting/in_call/stage/meeting_stage_layout.h"

#include <gtest/gtest.h>

namespace velmora::meeting::stage_layout_test {
namespace {

using namespace Qt::StringLiterals;

// Checks the stage's layout functions as plain arithmetic: a pane size, a tile count and at times
// a focus go in, and rectangles, columns and scroll extents come out, with no widget involved. The
// pane's width selects the layout, so the tables pair the last width below a step with the first
// one on it. The remaining tests cover choices made from the tiles themselves: whether the own
// card shows, whose renderer a tile uses and how the video fits. Tiles built here carry one id as
// both rtcUid and memberUid.
MeetingStageTile remote(qint64 id)
{
    return {.label = u"User"_s, .rtcUid = id, .memberUid = id};
}

// The flag and not the id marks the own tile; the tests give it id 1 or 8.
MeetingStageTile self(qint64 id = 1)
{
    return {.label = u"You"_s, .isSelf = true, .rtcUid = id, .memberUid = id};
}

TEST(MeetingStageLayoutTest, GalleryColumnsAspectAndSpacingAtTheBoundaryWidths)
{
    struct Case
    {
        qreal width;
        int tiles;
        int columns;
        qreal aspect;
        qreal spacing;
    };
    // Up to 1499 the width alone sets the columns: two below 900, three from 900, four from 1200,
    // even for fewer tiles. At 1500 the count matters too: 2 tiles get two columns and 5 get five,
    // while 6 go back to four. A width that is not a number is treated as the narrowest.
    const Case cases[] = {
        {414, 1, 2, 0.82, 8},    {899, 9, 2, 0.82, 8},    {900, 9, 3, 1.0, 12},   {1199, 9, 3, 1.0, 12},
        {1200, 9, 4, 1.12, 12},  {1200, 3, 4, 1.12, 12},  {1499, 3, 4, 1.12, 12}, {1500, 2, 2, 1.12, 12},
        {1500, 5, 5, 1.45, 12},  {1500, 6, 4, 1.12, 12},  {1920, 4, 4, 1.12, 12}, {qQNaN(), 9, 2, 0.82, 8},
    };
    for (const Case &c : cases) {
        const MeetingGalleryGeometry g = meetingGalleryGeometry({c.width, 700}, c.tiles);
        const QString where = u"%1 wide, %2 tiles"_s.arg(c.width).arg(c.tiles);
        EXPECT_EQ(g.columns, c.columns) << where.toStdString();
        EXPECT_DOUBLE_EQ(g.aspect, c.aspect) << where.toStdString();
        EXPECT_DOUBLE_EQ(g.spacing, c.spacing) << where.toStdString();
    }
}

TEST(MeetingStageLayoutTest, GalleryCellsFillTheRowsInTileOrder)
{
    // 900 wide: three columns of (900 - 4 * 12) / 3 = 284, square.
    const MeetingGalleryGeometry g = meetingGalleryGeometry({900, 600}, 4);
    ASSERT_EQ(g.cells.size(), 4);
    EXPECT_EQ(g.cells[0].rect, QRectF(12, 12, 284, 284));
    // Columns are 284 + 12 = 296 apart, so the third starts at 604 and ends at 888, which leaves
    // the 12 of margin on the right.
    EXPECT_EQ(g.cells[2].rect, QRectF(12 + 2 * 296, 12, 284, 284));
    EXPECT_EQ(g.cells[3].rect, QRectF(12, 12 + 296, 284, 284));
    // That is 604, more than the pane's 600: the rows keep their size and the content grows past
    // the pane.
    EXPECT_DOUBLE_EQ(g.contentHeight, 12 + 284 + 12 + 284 + 12);
    // Narrow: two columns of cells taller than wide.
    const MeetingGalleryGeometry narrow = meetingGalleryGeometry({408, 600}, 3);
    EXPECT_DOUBLE_EQ(narrow.cells[1].rect.width(), (408 - 3 * 8) / 2.0);
    // The aspect is width over height: a cell 192 wide is 192 / 0.82, about 234, high.
    EXPECT_DOUBLE_EQ(narrow.cells[1].rect.height(), narrow.cells[1].rect.width() / 0.82);
    EXPECT_TRUE(meetingGalleryGeometry({408, 600}, 0).cells.isEmpty());
}

TEST(MeetingStageLayoutTest, SpeakerFocusIsClampedForTheMainTileButNotForTheSelection)
{
    struct Case
    {
        int tiles;
        int focus;
        int main;
        int selected; // -1: none
    };
    // With 3 tiles, focus 3 or 40 makes tile 2 the main one but marks no entry, because the focus
    // itself names no tile. Focus -1 gives main tile 0, also without a mark.
    const Case cases[] = {{3, 0, 0, 0}, {3, 2, 2, 2}, {3, 3, 2, -1}, {3, 40, 2, -1}, {3, -1, 0, -1}, {1, 5, 0, -1}};
    // One width on each side of the sidebar's threshold, so the strip and the sidebar both go
    // through the cases.
    for (const qreal width : {414.0, 1000.0}) {
        for (const Case &c : cases) {
            const MeetingSpeakerGeometry g = meetingSpeakerGeometry({width, 700}, c.tiles, c.focus);
            const std::string where = "width " + std::to_string(int(width)) + ", focus " + std::to_string(c.focus);
            EXPECT_EQ(g.mainIndex, c.main) << where;
            EXPECT_EQ(g.main.tileIndex, c.main) << where;
            // The main tile keeps its entry in the list, so there are as many entries as tiles.
            ASSERT_EQ(g.entries.size(), c.tiles) << where;
            for (const MeetingTilePlacement &entry : g.entries)
                EXPECT_EQ(entry.selected, entry.tileIndex == c.selected) << where << ", entry " << entry.tileIndex;
        }
    }
}

TEST(MeetingStageLayoutTest, SpeakerSidebarOnWidePanesAndStripOnNarrowOnes)
{
    struct Case
    {
        qreal width;
        bool sidebar;
        qreal listWidth;
    };
    // The sidebar starts at 900 with 260 and widens to 280 at 1400; below that the list spans the
    // whole pane as a strip.
    const Case cases[] = {{899, false, 899}, {900, true, 260}, {1399, true, 260}, {1400, true, 280}};
    for (const Case &c : cases) {
        const MeetingSpeakerGeometry g = meetingSpeakerGeometry({c.width, 600}, 2, 0);
        EXPECT_EQ(g.sidebar, c.sidebar) << c.width;
        EXPECT_DOUBLE_EQ(g.listArea.width(), c.listWidth) << c.width;
    }
    const MeetingSpeakerGeometry wide = meetingSpeakerGeometry({1400, 600}, 2, 0);
    EXPECT_EQ(wide.main.rect, QRectF(8, 8, 1400 - 280 - 16, 600 - 16));
    EXPECT_EQ(wide.listArea, QRectF(1120, 0, 280, 600));
    // Entry rectangles are relative to the list area: x is 11 although the area starts at 1120.
    // The second entry lies one height of 64 and a gap of 8 below the first, at y 82.
    EXPECT_EQ(wide.entries[1].rect, QRectF(11, 10 + 64 + 8, 280 - 21, 64));
    EXPECT_EQ(wide.entries[1].role, MeetingTileRole::sidebarEntry);

    const MeetingSpeakerGeometry narrow = meetingSpeakerGeometry({414, 600}, 3, 0);
    EXPECT_EQ(narrow.main.rect, QRectF(8, 8, 414 - 16, 500 - 16));
    EXPECT_EQ(narrow.listArea, QRectF(0, 500, 414, 100));
    // Relative to the strip again, hence y 0 while the strip starts at 500. Entries are 88 + 8 =
    // 96 apart, so the third starts at 200.
    EXPECT_EQ(narrow.entries[2].rect, QRectF(8 + 2 * 96, 0, 88, 92));
    EXPECT_EQ(narrow.entries[2].role, MeetingTileRole::stripEntry);
    // 296 in all, with the margin of 8 at both ends.
    EXPECT_DOUBLE_EQ(narrow.listExtent, 8 + 3 * 88 + 2 * 8 + 8);
}

TEST(MeetingStageLayoutTest, TheOwnCardShowsOnlyWhenSomebodyElseIsMainAndTheOwnVideoIsOff)
{
    const QList<MeetingStageTile> tiles{remote(7), self(), remote(9)};
    const QSizeF main(600, 400);
    // The index names the main tile; 0 is a remote one, so the own tile at index 1 may show as a
    // card.
    const std::optional<QRectF> card = meetingSelfCardRect(main, tiles, 0, false);
    ASSERT_TRUE(card);
    // Set 12 in from the lower right corner: the card's top left is at 480, 236.
    EXPECT_EQ(*card, QRectF(600 - 12 - 108, 400 - 12 - 152, 108, 152));
    EXPECT_FALSE(meetingSelfCardRect(main, tiles, 0, true)) << "the own video is on";
    EXPECT_FALSE(meetingSelfCardRect(main, tiles, 1, false)) << "the own tile is the main one";
    EXPECT_FALSE(meetingSelfCardRect(main, {remote(7), remote(9)}, 0, false)) << "no own tile";
}

TEST(MeetingStageLayoutTest, TheOnlyRemoteTileFallsBackToTheOnlyRendererWithVideo)
{
    const MeetingStageTile unmatched = remote(5); // no renderer under 5
    struct Case
    {
        const char *what;
        QList<MeetingStageTile> tiles;
        // Maps a user's id to whether that renderer has video.
        QMap<qint64, bool> renderers;
        std::optional<qint64> shown; // for the first tile
    };
    // A renderer under the tile's own id wins even without video, so tile 7 doesn't borrow from 8.
    // The fallback needs a single remote tile and a single renderer with video; with two of either
    // nothing tells which belongs to which. The own tile gets no renderer even when the id
    // matches.
    const Case cases[] = {
        {"own renderer", {remote(7), self()}, {{7, false}, {8, true}}, 7},
        {"single remote, one renderer with video", {unmatched, self()}, {{8, true}}, 8},
        {"single remote, the renderer without video", {unmatched, self()}, {{8, false}}, std::nullopt},
        {"single remote, two renderers", {unmatched, self()}, {{8, true}, {9, true}}, std::nullopt},
        {"two remotes", {unmatched, remote(6), self()}, {{8, true}}, std::nullopt},
        {"own tile", {self(8)}, {{8, true}}, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(meetingRendererUserFor(c.tiles[0], c.renderers, meetingSingleRemote(c.tiles)), c.shown) << c.what;
}

TEST(MeetingStageLayoutTest, TheMainTileLetterboxesAndEveryOtherRoleCrops)
{
    EXPECT_EQ(meetingTileVideoFit(MeetingTileRole::speakerMain), MeetingVideoFit::contain);
    for (const MeetingTileRole role : {MeetingTileRole::galleryCell, MeetingTileRole::sidebarEntry, MeetingTileRole::stripEntry})
        EXPECT_EQ(meetingTileVideoFit(role), MeetingVideoFit::cover);
}

TEST(MeetingStageLayoutTest, AudioStageWrapsCentredRowsInsideItsSet)
{
    // Narrow, 414 wide: (414 - 24 + 16) / 116 = 3 entries of 100 per row.
    const MeetingAudioGeometry narrow = meetingAudioGeometry(414, 4, 20);
    EXPECT_DOUBLE_EQ(narrow.avatarRadius, 40);
    ASSERT_EQ(narrow.entries.size(), 4);
    const qreal entryHeight = 80 + 8 + 40 + 16;
    // Three entries and two gaps take 332 of the 390 inside the margins, so the row starts at 12 +
    // 29 = 41.
    EXPECT_EQ(narrow.entries[0], QRectF(12 + (390 - 332) / 2.0, 12, 100, entryHeight));
    // The last row is centred by itself: its one entry starts at 12 + 145 = 157, one entry height
    // and a gap of 16 further down.
    EXPECT_EQ(narrow.entries[3], QRectF(12 + (390 - 100) / 2.0, 12 + entryHeight + 16, 100, entryHeight));
    EXPECT_DOUBLE_EQ(narrow.contentHeight, 12 + 2 * entryHeight + 16 + 12);

    // Wide, 1400: the set is 880 wide and centred; 880 - 48 holds 5 entries of 120 with 24 between.
    const MeetingAudioGeometry wide = meetingAudioGeometry(1400, 6, 20);
    EXPECT_DOUBLE_EQ(wide.avatarRadius, 48);
    const qreal row = 5 * 120 + 4 * 24;
    // The row is 696 wide within 832, so the first entry starts at 260 + 24 + 68 = 352.
    EXPECT_DOUBLE_EQ(wide.entries[0].left(), (1400 - 880) / 2.0 + 24 + (832 - row) / 2);
    // The sixth entry is alone in the second row and sits on the pane's middle.
    EXPECT_DOUBLE_EQ(wide.entries[5].center().x(), 700);
    EXPECT_TRUE(meetingAudioGeometry(414, 0, 20).entries.isEmpty());
}

} // namespace
} // namespace velmora::meeting::stage_layout_test
