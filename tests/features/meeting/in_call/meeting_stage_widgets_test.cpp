// The stage's widgets on scripted video tracks: what each tile shows (video or placeholder, mirrored or
// not, the placeholder until a renderer's first frame), the speaker layout's focus, selection, taps and
// the own card, the gallery building and painting only what is in view, the speaking pulse on a manual
// clock, the audio stage and the shared screen; the frames the views share.

#include "features/meeting/in_call/meeting_in_call_text_styles.h"
#include "features/meeting/in_call/stage/meeting_audio_stage.h"
#include "features/meeting/in_call/stage/meeting_presenter_overlay.h"
#include "features/meeting/in_call/stage/meeting_speaking_pulse.h"
#include "features/meeting/in_call/stage/meeting_stage_painting.h"
#include "features/meeting/in_call/stage/meeting_stage_panes.h"
#include "features/meeting/in_call/stage/meeting_stage_layout.h"
#include "features/meeting/in_call/stage/meeting_stage_tile.h"
#include "features/meeting/in_call/stage/meeting_tile_scroller.h"
#include "features/meeting/in_call/stage/meeting_video_stage.h"

#include "core/webrtc/video_renderer.h"
#include "design_system/components/icon_button.h"
#include "design_system/components/selection_controls.h"

#include "support/active_language.h"
#include "support/fake_webrtc.h"
#include "support/manual_time_source.h"
#include "support/painted_texts.h"
#include "support/qt_print.h"
#include "support/run_queued_turns.h"

#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Colours in failures as "#ff1a1a1c", not their bytes.
inline void PrintTo(const QColor &colour, std::ostream *os)
{
    *os << colour.name(QColor::HexArgb).toStdString();
}

namespace velmora::meeting::stage_widgets_test {
namespace {

using namespace Qt::StringLiterals;
using velmora::testing::FakeMediaStreamTrack;
using velmora::testing::runQueuedTurns;

// A frame whose left half is red and right half blue: mirrored, the left edge shows blue.
QImage halves()
{
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QPainter(&image).fillRect(0, 0, 160, 240, Qt::red);
    return image;
}

// A renderer (as the controller holds them) on a stream with one scripted video track.
struct FedRenderer
{
    explicit FedRenderer(const QString &id)
        : track(std::make_shared<FakeMediaStreamTrack>(id + u"-video"_s, webrtc::MediaKind::video))
        , stream(std::make_shared<webrtc::MediaStream>(id))
    {
        stream->addTrack(track);
        renderer->setStream(stream);
    }
    // The frame handed to the renderer now, not at the next tick.
    void push(const QImage &frame)
    {
        track->pushFrame(frame);
        webrtc::handOverWaitingFrames();
    }
    // A new video track in the stream, bound in place of the old one as the controller does when a member
    // is offered again; the old track goes quiet.
    void replaceTrack()
    {
        track = std::make_shared<FakeMediaStreamTrack>(stream->id() + u"-video2"_s, webrtc::MediaKind::video);
        stream->addTrack(track);
        renderer->setStream(stream);
    }

    std::shared_ptr<FakeMediaStreamTrack> track;
    webrtc::MediaStreamPtr stream;
    std::unique_ptr<webrtc::VideoRenderer> renderer = std::make_unique<webrtc::VideoRenderer>();
};

MeetingStageTile remote(qint64 id, bool speaking = false, bool hand = false)
{
    return {.label = u"User"_s, .speaking = speaking, .handRaised = hand, .micOn = true, .rtcUid = id, .memberUid = id};
}

MeetingStageTile self(bool camOn = true)
{
    return {.label = u"You"_s, .isHost = true, .isSelf = true, .micOn = false, .camOn = camOn, .rtcUid = 1, .memberUid = 1};
}

// Counts the paint events of a widget.
struct PaintCounter : QObject
{
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

QColor pixelAt(QWidget *widget, QPoint point)
{
    return widget->grab().toImage().pixelColor(point);
}

QImage filled(QColor colour)
{
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A point of a tile where its video shows when it has one, away from the badges, names and placeholder
// glyph: left of the middle of a gallery cell, inside the speaker's letterboxed picture, the sidebar's
// circle and the strip's preview.
QColor videoAreaOf(MeetingStageTileWidget *tile)
{
    const QRect box = tile->box().translated(-tile->geometry().topLeft());
    QPoint point;
    switch (tile->view().placement.role) {
    case MeetingTileRole::galleryCell:
        point = QPoint(box.left() + 30, box.center().y());
        break;
    case MeetingTileRole::speakerMain:
        point = box.center() - QPoint(box.height() / 3, 0);
        break;
    case MeetingTileRole::sidebarEntry:
        point = QPoint(box.left() + 10 + 22 - 14, box.center().y());
        break;
    case MeetingTileRole::stripEntry:
        point = QPoint(box.center().x() - 26, box.top() + 8 + 26);
        break;
    }
    return pixelAt(tile, point);
}

class MeetingStageWidgetsTest : public ::testing::Test
{
protected:
    MeetingStageWidgetsTest()
    {
        window.resize(1000, 700);
        window.show();
    }

    MeetingStagePaneInput input(QList<MeetingStageTile> tiles, int focus = 0)
    {
        MeetingStagePaneInput in;
        in.tiles = std::move(tiles);
        in.focusIndex = focus;
        in.media.renderers.insert(7, bob.renderer.get());
        in.media.localRenderer = local.renderer.get();
        in.media.localVideoOn = true;
        return in;
    }

    velmora::testing::ActiveLanguage language{"en"};
    QWidget window;
    MeetingSpeakingPulse pulse;
    FedRenderer bob{u"591u7"_s};
    FedRenderer local{u"local"_s};
};

TEST_F(MeetingStageWidgetsTest, TheOwnVideoIsMirroredAndRemoteVideoIsNot)
{
    MeetingGalleryPane gallery(&pulse, &window);
    gallery.setGeometry(0, 0, 1000, 700);
    gallery.show();
    gallery.setInput(input({remote(7), self()}));
    bob.push(halves());
    local.push(halves());
    const QList<MeetingStageTileWidget *> tiles = gallery.grid()->shownTiles();
    ASSERT_EQ(tiles.size(), 2);
    EXPECT_EQ(tiles[0]->view().video, bob.renderer.get());
    EXPECT_FALSE(tiles[0]->view().mirrored);
    EXPECT_EQ(tiles[1]->view().video, local.renderer.get());
    EXPECT_TRUE(tiles[1]->view().mirrored);
    EXPECT_EQ(tiles[0]->view().videoIdentity, u"mcell|7|591u7|v=1"_s);

    // 30 px in from the left, halfway down the box: red for the remote video, blue for the own (mirrored).
    for (auto *tile : tiles) {
        const QPoint probe(tile->margin() + 30, tile->height() / 2);
        const QColor expected = tile->view().mirrored ? QColor(Qt::blue) : QColor(Qt::red);
        EXPECT_EQ(pixelAt(tile, probe), expected) << tile->nameLine().toStdString();
    }
}

TEST_F(MeetingStageWidgetsTest, TilesWithoutVideoShowThePlaceholder)
{
    MeetingGalleryPane gallery(&pulse, &window);
    gallery.setGeometry(0, 0, 1000, 700);
    gallery.show();
    bob.push(halves());
    MeetingStagePaneInput in = input({remote(7), remote(8), self()});
    in.media.localVideoOn = false; // camera off
    auto voiceOnly = std::make_shared<webrtc::MediaStream>(u"591u8"_s);
    webrtc::VideoRenderer carol;
    carol.setStream(voiceOnly);
    in.media.renderers.insert(8, &carol);
    gallery.setInput(in);
    const QList<MeetingStageTileWidget *> tiles = gallery.grid()->shownTiles();
    ASSERT_EQ(tiles.size(), 3);
    EXPECT_TRUE(tiles[0]->showsVideo());
    EXPECT_FALSE(tiles[1]->showsVideo()) << "a renderer without a video track";
    EXPECT_FALSE(tiles[2]->showsVideo()) << "the own camera is off";
    EXPECT_EQ(velmora::testing::paintedLines(tiles[2]), QStringList{u"You · Host"_s});
}

TEST_F(MeetingStageWidgetsTest, TheLoneRemoteTileFallsBackToTheOnlyRenderer)
{
    MeetingGalleryPane gallery(&pulse, &window);
    gallery.setGeometry(0, 0, 1000, 700);
    gallery.show();
    gallery.setInput(input({remote(5), self()})); // no renderer under 5, one under 7
    EXPECT_EQ(gallery.grid()->shownTiles()[0]->view().video, bob.renderer.get());
    gallery.setInput(input({remote(5), remote(6), self()}));
    EXPECT_EQ(gallery.grid()->shownTiles()[0]->view().video, nullptr) << "two remote tiles: no fallback";
}

TEST_F(MeetingStageWidgetsTest, ARendererReleasedUnderTheStageLeavesThePlaceholderOnTheNextLayout)
{
    MeetingGalleryPane gallery(&pulse, &window);
    gallery.setGeometry(0, 0, 1000, 700);
    gallery.show();
    FedRenderer carol{u"591u8"_s};
    bob.push(halves());
    carol.push(halves());
    MeetingStagePaneInput in = input({remote(7), remote(8), self()});
    in.media.renderers.insert(8, carol.renderer.get());
    gallery.setInput(in);
    ASSERT_TRUE(gallery.grid()->shownTiles()[1]->showsVideo());
    // The meeting's end releases the media before the stage hears of it; a resize lays it out again.
    carol.renderer.reset();
    gallery.setGeometry(0, 0, 900, 640);
    QCoreApplication::processEvents();
    const QList<MeetingStageTileWidget *> tiles = gallery.grid()->shownTiles();
    ASSERT_EQ(tiles.size(), 3);
    EXPECT_TRUE(tiles[0]->showsVideo());
    EXPECT_FALSE(tiles[1]->showsVideo());
    gallery.grab(); // paints without the released renderer
}

// Turning a camera on binds its track before the track has a frame: the tile keeps its placeholder until
// the first one, never a black box. A track bound in place of another (a member offered again) keeps the
// last picture until its own first frame; a camera turned off and on again shows the placeholder, not the
// picture it showed before.
TEST_F(MeetingStageWidgetsTest, ATileShowsItsPlaceholderUntilItsVideoHasAFrame)
{
    MeetingGalleryPane gallery(&pulse, &window);
    gallery.setGeometry(0, 0, 1000, 700);
    gallery.show();
    MeetingStagePaneInput in = input({remote(7), self()});
    gallery.setInput(in);
    const auto shown = [&](int index) {
        const QList<MeetingStageTileWidget *> tiles = gallery.grid()->shownTiles();
        return tiles.size() == 2 ? videoAreaOf(tiles[index]) : QColor();
    };
    const QColor placeholder = InCallColors::tile();
    EXPECT_EQ(shown(0), placeholder) << "bound, no frame yet";
    EXPECT_EQ(shown(1), placeholder) << "the own camera turned on, no frame yet";

    bob.push(filled(Qt::red));
    local.push(filled(Qt::green));
    EXPECT_EQ(shown(0), QColor(Qt::red));
    EXPECT_EQ(shown(1), QColor(Qt::green));

    bob.replaceTrack();
    gallery.setInput(in);
    EXPECT_EQ(gallery.grid()->shownTiles()[0]->view().videoIdentity, u"mcell|7|591u7|v=2"_s);
    EXPECT_EQ(shown(0), QColor(Qt::red)) << "the last picture until the new track's first frame";
    bob.push(filled(Qt::blue));
    EXPECT_EQ(shown(0), QColor(Qt::blue));

    // The camera off, as the controller unbinds it, and on again.
    local.renderer->setStream(nullptr);
    in.media.localVideoOn = false;
    gallery.setInput(in);
    EXPECT_EQ(shown(1), placeholder);
    local.renderer->setStream(local.stream);
    in.media.localVideoOn = true;
    gallery.setInput(in);
    EXPECT_EQ(shown(1), placeholder) << "not the picture from before the camera went off";
    local.push(filled(Qt::yellow));
    EXPECT_EQ(shown(1), QColor(Qt::yellow));
}

// A member who turns her camera off sends black frames (her track disabled): each of her views shows its
// placeholder from the first black frame, in every role, and her picture from the first frame that is one.
// A dark picture that is not black all over stays a picture.
TEST_F(MeetingStageWidgetsTest, AMembersBlackFramesShowHerPlaceholderUntilHerPictureComesBack)
{
    QImage dark = filled(QColor(4, 4, 4));
    QPainter(&dark).fillRect(150, 100, 20, 20, QColor(40, 40, 40));
    for (const MeetingStageLayout layout : {MeetingStageLayout::gallery, MeetingStageLayout::speaker}) {
        SCOPED_TRACE(layout == MeetingStageLayout::gallery ? "gallery" : "speaker");
        FedRenderer carol{u"591u7"_s};
        MeetingVideoStage stage(&pulse, {}, &window);
        stage.setGeometry(0, 0, 414, 600);
        stage.show();
        MeetingStagePaneInput in = input({remote(7), self()}, 0);
        in.media.renderers.insert(7, carol.renderer.get());
        stage.setState(layout, in);
        // Her cell, or her main tile (her selected strip entry leaves her video to it).
        QList<MeetingStageTileWidget *> views;
        for (MeetingStageTileWidget *tile : stage.findChildren<MeetingStageTileWidget *>()) {
            if (tile->isVisible() && tile->view().video == carol.renderer.get())
                views.append(tile);
        }
        ASSERT_EQ(views.size(), 1);
        MeetingStageTileWidget *view = views.front();
        // The gallery cell's placeholder is the tile's fill; the main tile's a gradient.
        const QColor placeholder = view->view().placement.role == MeetingTileRole::galleryCell ? InCallColors::tile()
                                                                                               : QColor();
        const auto showsPicture = [&](QColor colour) { return videoAreaOf(view) == colour; };

        carol.push(filled(Qt::red));
        EXPECT_TRUE(showsPicture(Qt::red));
        carol.push(filled(Qt::black));
        EXPECT_FALSE(view->showsVideo()) << "the camera turned off";
        const QColor off = videoAreaOf(view);
        EXPECT_NE(off, QColor(Qt::black)) << "the placeholder, not a black picture";
        if (placeholder.isValid())
            EXPECT_EQ(off, placeholder);
        carol.push(filled(Qt::black));
        EXPECT_EQ(videoAreaOf(view), off) << "and for as long as black frames come";
        carol.push(filled(Qt::blue));
        EXPECT_TRUE(showsPicture(Qt::blue)) << "the camera on again";
        carol.push(dark);
        EXPECT_TRUE(view->showsVideo()) << "a dark picture is a picture";
    }
}

// The speaker layout's main tile, sidebar and strip entries wait for the first frame as the gallery does.
TEST_F(MeetingStageWidgetsTest, EveryRoleShowsItsPlaceholderUntilTheFirstFrame)
{
    for (const int width : {1000, 414}) {
        FedRenderer fresh{u"591u7"_s};
        FedRenderer freshLocal{u"local"_s};
        MeetingSpeakerPane speaker(&pulse, {}, &window);
        speaker.setGeometry(0, 0, width, 600);
        speaker.show();
        MeetingStagePaneInput in = input({remote(7), self()}, 0);
        in.media.renderers.insert(7, fresh.renderer.get());
        in.media.localRenderer = freshLocal.renderer.get();
        speaker.setInput(in);
        ASSERT_EQ(speaker.sidebar(), width == 1000);
        MeetingStageTileWidget *main = speaker.mainTile();
        const QList<MeetingStageTileWidget *> entries = speaker.list()->shownTiles();
        ASSERT_EQ(entries.size(), 2);
        MeetingStageTileWidget *ownEntry = entries[1];
        ASSERT_EQ(main->view().video, fresh.renderer.get());
        ASSERT_EQ(ownEntry->view().video, freshLocal.renderer.get());
        const auto black = [](QColor colour) { return colour.red() + colour.green() + colour.blue() < 20; };
        EXPECT_FALSE(black(videoAreaOf(main))) << "the main tile, " << width << " wide";
        EXPECT_FALSE(black(videoAreaOf(ownEntry))) << "the own entry, " << width << " wide";

        fresh.push(filled(Qt::red));
        freshLocal.push(filled(Qt::green));
        EXPECT_EQ(videoAreaOf(main), QColor(Qt::red)) << width;
        EXPECT_EQ(videoAreaOf(ownEntry), QColor(Qt::green)) << width;
    }
}

TEST_F(MeetingStageWidgetsTest, OnlyTilesInViewAreBuiltAndScrollingBringsTheOthers)
{
    MeetingGalleryPane gallery(&pulse, &window);
    gallery.setGeometry(0, 0, 414, 600);
    gallery.show();
    QList<MeetingStageTile> tiles;
    for (int i = 0; i < 25; ++i)
        tiles.append(remote(100 + i));
    gallery.setInput(input(tiles));
    // Two columns of 199 x 243: three rows (six tiles) meet a 600-high viewport.
    const QList<MeetingStageTileWidget *> first = gallery.grid()->shownTiles();
    EXPECT_EQ(first.size(), 6);
    EXPECT_EQ(gallery.findChildren<MeetingStageTileWidget *>().size(), 6) << "the others are not built yet";
    gallery.grid()->setOffset(gallery.grid()->maxOffset());
    const QList<MeetingStageTileWidget *> last = gallery.grid()->shownTiles();
    ASSERT_FALSE(last.isEmpty());
    EXPECT_EQ(last.back()->view().placement.tileIndex, 24);
    for (MeetingStageTileWidget *tile : first) {
        if (!last.contains(tile)) {
            EXPECT_TRUE(tile->isHidden());
        }
    }
}

TEST_F(MeetingStageWidgetsTest, AGalleryOfThousandsBuildsNoMoreTilesThanItsViewportHolds)
{
    MeetingGalleryPane gallery(&pulse, &window);
    gallery.setGeometry(0, 0, 414, 600);
    gallery.show();
    QList<MeetingStageTile> tiles;
    for (int i = 0; i < 3000; ++i)
        tiles.append(remote(100 + i));
    gallery.setInput(input(tiles));
    // Scrolled down in steps, then to the end and back: the tiles that leave the view lend their widgets
    // to those that come, and every tile shown is the one its place holds.
    for (const qreal offset : {100.0, 350.0, 5000.0, gallery.grid()->maxOffset(), 0.0}) {
        gallery.grid()->setOffset(offset);
        const QList<MeetingStageTileWidget *> shown = gallery.grid()->shownTiles();
        ASSERT_FALSE(shown.isEmpty());
        for (MeetingStageTileWidget *tile : shown) {
            const QRect place = tile->view().placement.rect.translated(0, -gallery.grid()->offset()).toAlignedRect();
            EXPECT_TRUE(tile->geometry().intersects(place)) << "tile " << tile->view().placement.tileIndex;
        }
        EXPECT_LE(gallery.findChildren<MeetingStageTileWidget *>().size(), 8) << "at offset " << offset;
    }
    EXPECT_EQ(gallery.grid()->shownTiles().front()->view().placement.tileIndex, 0);
    gallery.grid()->setOffset(gallery.grid()->maxOffset());
    EXPECT_EQ(gallery.grid()->shownTiles().back()->view().placement.tileIndex, 2999);
}

TEST_F(MeetingStageWidgetsTest, EachNewFrameRepaintsTheTileThatShowsIt)
{
    MeetingGalleryPane gallery(&pulse, &window);
    gallery.setGeometry(0, 0, 1000, 700);
    gallery.show();
    gallery.setInput(input({remote(7), self()}));
    MeetingStageTileWidget *tile = gallery.grid()->shownTiles()[0];
    // The paint that showing the tile asked for comes first, and nothing is left pending after it.
    PaintCounter counter;
    tile->installEventFilter(&counter);
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }, 1000));
    ASSERT_TRUE(runQueuedTurns());
    counter.paints = 0;
    bob.push(halves());
    EXPECT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }, 1000)) << "a frame asks for a repaint";
    const QPoint probe(tile->margin() + 30, tile->height() / 2);
    EXPECT_EQ(pixelAt(tile, probe), QColor(Qt::red));
    QImage green(320, 240, QImage::Format_RGB32);
    green.fill(Qt::green);
    bob.push(green);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pixelAt(tile, probe) == QColor(Qt::green); }, 1000));
}

TEST_F(MeetingStageWidgetsTest, SpeakerFocusClampsTheMainTileSelectsOnlyTheExactEntryAndTapsReport)
{
    std::optional<int> tapped;
    MeetingSpeakerPane speaker(&pulse, [&](int index) { tapped = index; }, &window);
    speaker.setGeometry(0, 0, 1000, 600);
    speaker.show();

    speaker.setInput(input({remote(7), self(), remote(9)}, 5));
    EXPECT_EQ(speaker.mainTile()->view().placement.tileIndex, 2) << "focus beyond the last tile";
    EXPECT_TRUE(speaker.sidebar());
    for (MeetingStageTileWidget *entry : speaker.list()->shownTiles())
        EXPECT_FALSE(entry->view().placement.selected);

    speaker.setInput(input({remote(7), self(), remote(9)}, 0));
    const QList<MeetingStageTileWidget *> entries = speaker.list()->shownTiles();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_TRUE(entries[0]->view().placement.selected);
    EXPECT_EQ(entries[0]->view().video, nullptr) << "the selected entry's video is the main tile's";
    EXPECT_EQ(speaker.mainTile()->view().video, bob.renderer.get());
    EXPECT_EQ(entries[1]->view().video, local.renderer.get()) << "the own entry keeps the preview";
    EXPECT_TRUE(entries[1]->view().mirrored);

    QTest::mouseClick(entries[2], Qt::LeftButton, {}, entries[2]->rect().center());
    EXPECT_EQ(tapped, 2);
}

TEST_F(MeetingStageWidgetsTest, TheOwnCardStandsInWhileSomebodyElseIsMainAndTheCameraIsOff)
{
    MeetingSpeakerPane speaker(&pulse, {}, &window);
    speaker.setGeometry(0, 0, 414, 600);
    speaker.show();
    MeetingStagePaneInput in = input({remote(7), self(false)}, 0);
    in.media.localVideoOn = false;
    speaker.setInput(in);
    EXPECT_FALSE(speaker.sidebar()) << "a narrow pane has the strip";
    ASSERT_TRUE(speaker.mainTile()->view().selfCard);
    EXPECT_EQ(speaker.mainTile()->view().selfCardRect.size(), QSizeF(108, 152));

    in.media.localVideoOn = true;
    speaker.setInput(in);
    EXPECT_FALSE(speaker.mainTile()->view().selfCard) << "the camera turned on";
    in.focusIndex = 1;
    in.media.localVideoOn = false;
    speaker.setInput(in);
    EXPECT_FALSE(speaker.mainTile()->view().selfCard) << "the own tile is main";
}

TEST_F(MeetingStageWidgetsTest, TheStageSwitchReportsTheChosenLayout)
{
    std::optional<MeetingStageLayout> chosen;
    MeetingVideoStage stage(&pulse, {.onLayoutChanged = [&](MeetingStageLayout layout) { chosen = layout; }}, &window);
    stage.setGeometry(0, 0, 1000, 700);
    stage.show();
    stage.setState(MeetingStageLayout::gallery, input({remote(7), self()}));
    auto *toggle = stage.findChild<design::SegmentedButton *>(u"meetingStageLayoutSwitch"_s);
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->width(), 440) << "at most 440 wide on a wide stage";
    EXPECT_EQ(toggle->labels(), (QStringList{u"Gallery"_s, u"Speaker"_s}));
    QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->segmentRect(1).center());
    EXPECT_EQ(chosen, MeetingStageLayout::speaker);
    EXPECT_EQ(stage.pane(), stage.gallery()) << "the page decides; the stage only reports";
    stage.setState(MeetingStageLayout::speaker, input({remote(7), self()}));
    EXPECT_TRUE(stage.speaker()->isVisible());
    EXPECT_FALSE(stage.gallery()->isVisible());
    stage.resize(600, 700);
    EXPECT_EQ(toggle->width(), 600) << "the full width on a narrow stage";
    language.use("zh");
    stage.retranslate();
    EXPECT_EQ(toggle->labels(), (QStringList{u"宫格"_s, u"演讲者"_s}));
}

TEST(MeetingSpeakingPulseTest, RunsUpAndDownInSevenHundredMillisecondsAndRestsAtZero)
{
    velmora::testing::ManualTimeSource clock;
    async::ScopedTimeSource scoped(clock);
    MeetingSpeakingPulse pulse;
    const std::pair<int, qreal> expected[] = {{0, 0}, {700, 1}, {1400, 0}, {350, 0.5}, {1050, 0.5}, {2100, 1}};
    for (const auto &[ms, value] : expected)
        EXPECT_DOUBLE_EQ(MeetingSpeakingPulse::valueAt(ms), value) << ms;

    pulse.setRunning(true);
    clock.advance(std::chrono::milliseconds(352));
    EXPECT_NEAR(pulse.value(), 0.5, 0.03);
    clock.advance(std::chrono::milliseconds(352));
    EXPECT_NEAR(pulse.value(), 1.0, 0.03);
    clock.advance(std::chrono::milliseconds(352));
    EXPECT_NEAR(pulse.value(), 0.5, 0.03);
    pulse.setRunning(false);
    EXPECT_EQ(pulse.value(), 0);
    const qreal rested = pulse.value();
    clock.advance(std::chrono::milliseconds(500));
    EXPECT_EQ(pulse.value(), rested) << "no ticks while nobody speaks";
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

TEST_F(MeetingStageWidgetsTest, TheAudioStageWrapsEveryParticipantWithoutVideoOrSwitch)
{
    MeetingAudioStage stage(&pulse, &window);
    stage.setGeometry(0, 0, 414, 600);
    stage.show();
    stage.setTiles({remote(7, true), self(), remote(9, false, true), remote(10)});
    // Where the rows put the entries (meeting_stage_layout_test covers the geometry itself).
    const QList<QRectF> entries =
        meetingAudioGeometry(stage.width(), 4, InCallTextStyles::memberRowName().lineHeight()).entries;
    ASSERT_EQ(entries.size(), 4);
    EXPECT_DOUBLE_EQ(entries[0].width(), 100);
    EXPECT_DOUBLE_EQ(entries[0].top(), entries[2].top()) << "three to a row at 414";
    EXPECT_GT(entries[3].top(), entries[0].top());
    EXPECT_TRUE(stage.findChildren<QWidget *>().isEmpty()) << "no switch, no video views";
    const QImage picture = stage.grab().toImage();
    // The speaking ring: green just outside the first avatar (radius 40 at the entry's top centre).
    const QPointF centre(entries[0].center().x(), entries[0].top() + 40);
    const QColor ring = picture.pixelColor((centre + QPointF(0, -42)).toPoint());
    EXPECT_GT(ring.green(), 120) << ring.name().toStdString();
}

TEST_F(MeetingStageWidgetsTest, TheSharedScreenOverlayExpandsAndCollapses)
{
    int hides = 0;
    int shows = 0;
    MeetingPresenterOverlay overlay([&] { ++hides; }, [&] { ++shows; }, &window);
    const MeetingPresenterOverlay::Texts texts{u"Waiting for shared video…"_s, u"Hide shared screen"_s, u"Show shared screen"_s};
    overlay.show();
    overlay.setState(true, nullptr, texts);
    overlay.placeIn(QRect(0, 0, 1000, 700));
    EXPECT_FALSE(overlay.hasPresenterVideo());
    // 16:9 within 976 x 596: 976 x 549, centred, 92 above the bottom.
    EXPECT_EQ(overlay.geometry(), QRect(12, 700 - 92 - 549, 976, 549));
    auto *hide = overlay.findChild<design::IconButton *>(u"meetingPresenterHide"_s);
    ASSERT_NE(hide, nullptr);
    EXPECT_EQ(hide->toolTip(), u"Hide shared screen"_s);
    QTest::mouseClick(hide, Qt::LeftButton);
    EXPECT_EQ(hides, 1);

    overlay.setState(false, bob.renderer.get(), texts);
    EXPECT_FALSE(overlay.hasPresenterVideo()) << "bound, no frame yet: the waiting text";
    bob.push(halves());
    EXPECT_TRUE(overlay.hasPresenterVideo());
    EXPECT_EQ(overlay.geometry(), QRect(1000 - 12 - 48, 700 - 88 - 48, 48, 48));
    auto *show = overlay.findChild<design::IconButton *>(u"meetingPresenterShow"_s);
    EXPECT_EQ(show->toolTip(), u"Show shared screen"_s);
    QTest::mouseClick(show, Qt::LeftButton);
    EXPECT_EQ(shows, 1);
}


TEST(MeetingStageFrameTest, EachSizeColourAndWidthPaintsItsOwnFrame)
{
    // Frames are kept as images between paints: one painted after another of the same size must still
    // show its own colour and width. On black, what the frame's band shows along the middle of the left
    // edge, and what lies just inside it.
    struct Case
    {
        QSize size;
        QColor colour;
        qreal width;
        QColor band;
        QColor inside;
    };
    const QColor amber(0xFFFFB020);
    const QColor green(0xFF22C55E);
    const QList<Case> cases{
        {{200, 120}, amber, 2, amber, Qt::black},
        {{200, 120}, green, 2, green, Qt::black},
        {{200, 120}, green, 4, green, Qt::black},
        {{200, 120}, amber, 2, amber, Qt::black},
        {{120, 200}, amber, 2, amber, Qt::black},
    };
    for (const Case &c : cases) {
        QImage image(c.size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            stage_painting::frame(painter, QRectF(QPointF(0, 0), c.size), 10, c.colour, c.width);
        }
        const int middle = c.size.height() / 2;
        const auto label = [&] { return c.colour.name().toStdString() + " width " + std::to_string(c.width); };
        EXPECT_EQ(image.pixelColor(int(c.width) - 1, middle), c.band) << label();
        EXPECT_EQ(image.pixelColor(int(c.width), middle), c.inside) << label();
        EXPECT_EQ(image.pixelColor(c.size.width() - int(c.width), middle), c.band) << label() << ", right edge";
        EXPECT_EQ(image.pixelColor(c.size.width() / 2, c.size.height() - 1), c.band) << label() << ", bottom edge";
    }
}

} // namespace
} // namespace velmora::meeting::stage_widgets_test
