// Pictures of the in-meeting stage under Xvfb, with test patterns as the participants' videos: the gallery
// on a phone-sized and a wide window, the speaker layout, and an audio meeting's stage. They are written
// beside the test program (meeting_stage_screenshots/) and checked to show the patterns where the layout
// puts them; docs/screenshots/meeting holds the committed copies.

#include "meeting_in_call_fixture.h"

#include "features/im/call_screen/call_test_pattern.h"
#include "features/meeting/in_call/stage/meeting_audio_stage.h"
#include "features/meeting/in_call/stage/meeting_in_call_stage.h"
#include "features/meeting/in_call/stage/meeting_speaking_pulse.h"
#include "features/meeting/in_call/stage/meeting_stage_tile.h"
#include "features/meeting/in_call/stage/meeting_tile_scroller.h"
#include "features/meeting/in_call/stage/meeting_video_stage.h"

#include "core/webrtc/video_renderer.h"

#include <QCoreApplication>
#include <QDir>

namespace velmora::meeting::stage_screenshots_test {
namespace {

using namespace Qt::StringLiterals;
namespace vt = velmora::testing;

class MeetingStageScreenshotsTest : public MeetingInCallFixture
{
protected:
    // Streams of `count` participants nobody in the room claims ("#2001" ...), each fed its own pattern
    // until the stage shows them all.
    void addPatternStreams(vt::ScreensHarness &h, int count, qint64 firstId = 2001)
    {
        vt::FakeRoomPeer &peer = *peers.back();
        for (int i = 0; i < count; ++i)
            peer.remotes.insert(firstId + i, vt::FakeRoomPeer::memberStream(firstId + i));
        peer.changed();
        MeetingRoomController &controller = h.pageAs<MeetingInCallPage>()->controller();
        ASSERT_TRUE(QTest::qWaitFor([&] { return controller.galleryRendererUserIds().size() == count; }, 5000));
        feed(h);
    }

    void feed(vt::ScreensHarness &h)
    {
        vt::FakeRoomPeer &peer = *peers.back();
        int variant = 0;
        for (const webrtc::MediaStreamPtr &stream : peer.remotes)
            vt::FakeRoomPeer::videoOf(stream).pushFrame(vt::callTestPattern(320, 240, 30, variant++));
        MeetingRoomController &controller = h.pageAs<MeetingInCallPage>()->controller();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (const qint64 id : controller.galleryRendererUserIds()) {
                    if (controller.galleryRenderer(id)->framesShown() == 0)
                        return false;
                }
                return true;
            },
            5000));
    }

    QImage save(vt::ScreensHarness &h, const QString &name)
    {
        QTest::qWait(50);
        QWidget *window = h.entry->window();
        const QImage picture = window->grab().toImage();
        const QDir folder(QCoreApplication::applicationDirPath() + u"/meeting_stage_screenshots"_s);
        QDir().mkpath(folder.path());
        EXPECT_TRUE(picture.save(folder.filePath(name)));
        return picture;
    }

    // Where a tile's video shows the pattern's upper left quadrant, in the tile's parent.
    static QPoint upperLeftQuadrant(const MeetingStageTileWidget &tile)
    {
        const QRect box = tile.box();
        switch (tile.view().placement.role) {
        case MeetingTileRole::galleryCell:
            return box.topLeft() + QPoint(box.width() / 4, box.height() / 4);
        case MeetingTileRole::speakerMain: {
            const QSize video = QSize(320, 240).scaled(box.size(), Qt::KeepAspectRatio); // letterboxed
            return box.center() - QPoint(video.width() / 4, video.height() / 4);
        }
        case MeetingTileRole::sidebarEntry:
            return QPoint(box.left() + 10 + 22 - 8, box.center().y() - 8); // the 44-pixel circle
        case MeetingTileRole::stripEntry:
            return QPoint(box.center().x() - 18, box.top() + 8 + 13); // the 72 x 52 preview
        }
        return box.center();
    }

    // Every tile shown with video shows a full pattern colour where its upper left quadrant lies, unless
    // something else lies over that point.
    static void expectPatterns(vt::ScreensHarness &h, const QImage &picture)
    {
        int withVideo = 0;
        for (MeetingStageTileWidget *tile : h.page()->findChildren<MeetingStageTileWidget *>()) {
            if (!tile->isVisible() || !tile->showsVideo())
                continue;
            const QPoint probe = tile->parentWidget()->mapTo(h.entry->window(), upperLeftQuadrant(*tile));
            if (h.entry->window()->childAt(probe) != tile)
                continue; // under the controls laid over the stage's bottom edge
            ++withVideo;
            EXPECT_GT(picture.pixelColor(probe).saturation(), 120) << tile->nameLine().toStdString();
        }
        EXPECT_GT(withVideo, 0);
    }

    MeetingInCallStage &stage(vt::ScreensHarness &h) { return h.pageAs<MeetingInCallPage>()->stage(); }
};

TEST_F(MeetingStageScreenshotsTest, TheGalleryOnAPhoneSizedWindow)
{
    vt::ScreensHarness h(*service, withScriptedPeers());
    openConnected(h);
    addPatternStreams(h, 3);
    peers.back()->speaking({2002});
    ASSERT_TRUE(QTest::qWaitFor([&] { return stage(h).pulse()->running(); }, 5000));
    const QImage picture = save(h, u"stage_gallery_narrow.png"_s);
    expectPatterns(h, picture);
}

TEST_F(MeetingStageScreenshotsTest, TheGalleryAndTheSpeakerLayoutOnAWideWindow)
{
    vt::ScreensHarness h(*service, withScriptedPeers());
    h.entry->resize(1280, 800);
    openConnected(h);
    addPatternStreams(h, 8);
    const QImage gallery = save(h, u"stage_gallery_wide.png"_s);
    expectPatterns(h, gallery);
    // Four columns on the 1232 wide pane (1280 less 24 on each side): (1232 - 5 x 12) / 4 = 293.
    EXPECT_NEAR(stage(h).videoStage()->gallery()->grid()->shownTiles().front()->box().width(), 293, 1);

    stage(h).setStageLayout(MeetingStageLayout::speaker);
    MeetingTileScroller *sidebar = stage(h).videoStage()->speaker()->list();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sidebar->shownTiles().size() >= 3; }, 5000));
    const MeetingStageTile picked = sidebar->shownTiles()[2]->view().tile;
    QTest::mouseClick(sidebar->shownTiles()[2], Qt::LeftButton);
    const MeetingStageTile &main = stage(h).videoStage()->speaker()->mainTile()->view().tile;
    ASSERT_EQ(main.label, picked.label) << "the picked tile is the main one";
    ASSERT_EQ(main.rtcUid, picked.rtcUid);
    feed(h);
    const QImage speaker = save(h, u"stage_speaker_wide.png"_s);
    expectPatterns(h, speaker);
    EXPECT_TRUE(stage(h).videoStage()->speaker()->mainTile()->showsVideo());
}

TEST_F(MeetingStageScreenshotsTest, TheStageOfAnAudioMeeting)
{
    vt::ScreensHarness h(*service, withScriptedPeers());
    const MeetingRoom room = openConnected(h, MeetingCallMode::audio);
    for (const vt::SeedUser *user : {&vt::kBob, &vt::kCarol})
        vt::waitFor(repositoryOf(*user).joinRoom(room.id, std::nullopt));
    ASSERT_TRUE(QTest::qWaitFor([&] { return stage(h).audioStage()->tiles().size() == 3; }, 10000));
    peers.back()->speaking({vt::kBob.id});
    ASSERT_TRUE(QTest::qWaitFor([&] { return stage(h).pulse()->running(); }, 5000));
    QTest::qWait(300); // the ring part way out
    save(h, u"stage_audio.png"_s);
    EXPECT_FALSE(stage(h).videoStage()->isVisible());
}

// Names on a bright picture stand on a shade: beside the name, where the picture is white, the tile shows
// dark; docs/screenshots/meeting/stage_names_bright_*.png in both languages.
TEST_F(MeetingStageScreenshotsTest, NamesOnABrightPictureStandOnAShade)
{
    for (const auto &[locale, language] : {std::pair{chinese(), u"zh"_s}, std::pair{english(), u"en"_s}}) {
        peers.clear();
        vt::ScreensHarness h(*service, withScriptedPeers({locale}));
        openConnected(h);
        addPatternStreams(h, 3);
        QImage white(320, 240, QImage::Format_RGB32);
        white.fill(Qt::white);
        vt::FakeRoomPeer &peer = *peers.back();
        for (const webrtc::MediaStreamPtr &stream : peer.remotes)
            vt::FakeRoomPeer::videoOf(stream).pushFrame(white);
        QTest::qWait(100);
        const QImage picture = save(h, u"stage_names_bright_%1.png"_s.arg(language));
        int checked = 0;
        for (MeetingStageTileWidget *tile : h.page()->findChildren<MeetingStageTileWidget *>()) {
            if (!tile->isVisible() || !tile->showsVideo())
                continue;
            const QRect box = tile->box();
            const QPoint beside = tile->parentWidget()->mapTo(h.entry->window(), QPoint(box.right() - 40, box.bottom() - 14));
            const QPoint above = tile->parentWidget()->mapTo(h.entry->window(), box.center());
            if (h.entry->window()->childAt(beside) != tile)
                continue; // under the controls
            ++checked;
            EXPECT_GT(qGray(picture.pixel(above)), 240) << "the picture is white";
            EXPECT_LT(qGray(picture.pixel(beside)), 170) << tile->nameLine().toStdString();
        }
        EXPECT_GT(checked, 0);
    }
}

} // namespace
} // namespace velmora::meeting::stage_screenshots_test
