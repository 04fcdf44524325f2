// Screen sharing on the scripted plug-in: the capture's constraints, the screen on the one video sender
// without an offer, the camera stopped while sharing and captured again after it.

#include "meeting_sfu_peer_test_suite.h"

using namespace velmora;
using namespace velmora::testing;

namespace {

// Adds starting and stopping a screen share to the scripted peer suite. Both helpers pass a
// callback that raises shareChanges, so one share started and stopped counts 2. The tests follow
// the track on the video sender from camera to screen and back, and use the number of offers sent
// to show that no new negotiation took place.
class MeetingSfuPeerDisplayTest : public MeetingSfuPeerSuite
{
protected:
    void startSharing(std::optional<webrtc::DesktopCaptureSource> source)
    {
        auto sharing = start(peer->startDisplayCapture([this] { ++shareChanges; }, std::move(source)));
        ASSERT_TRUE(eventually([&] { return sharing->done; }));
        // A failed assertion in a helper returns from the helper only; the calling test still runs
        // on.
        ASSERT_FALSE(sharing->failure) << sharing->failureText().toStdString();
    }

    void stopSharing(bool camOn)
    {
        auto stopping = start(peer->stopDisplayCapture(camOn, [this] { ++shareChanges; }, true));
        ASSERT_TRUE(eventually([&] { return stopping->done; }));
        // Lets work queued behind the finished call run, so that the sender and the preview are
        // read in their final state.
        EXPECT_TRUE(runQueuedTurns());
    }

    // The one sender that carries video or is the reserved slot.
    std::shared_ptr<FakeRtpSender> videoSender()
    {
        // Searched afresh on each call, taking the first match. Receive-only transceivers are
        // passed over, since they carry other members' video. A sender without a track still
        // matches, so an empty slot is told apart from no slot, which gives null.
        for (const auto &transceiver : pc().fakeTransceivers()) {
            if (transceiver->kind() == webrtc::MediaKind::video && transceiver->fakeSender()->kind() == webrtc::MediaKind::video
                && transceiver->direction() != webrtc::TransceiverDirection::recvOnly)
                return transceiver->fakeSender();
        }
        return nullptr;
    }

    int shareChanges = 0;
};

TEST_F(MeetingSfuPeerDisplayTest, TheChosenScreenFillsTheReservedSlotWithoutAnOffer)
{
    connect(true, false, true);
    answer();
    webrtc::DesktopCaptureSource source;
    source.id = u"screen:0:0"_s;
    startSharing(source);
    // Compares the whole list, so it also proves that the capture was requested just once.
    EXPECT_EQ(webRtc.displayMediaRequests,
              (QList<QJsonObject>{QJsonObject{
                  {u"audio"_s, false},
                  {u"video"_s, QJsonObject{{u"deviceId"_s, QJsonObject{{u"exact"_s, u"screen:0:0"_s}}},
                                           {u"mandatory"_s, QJsonObject{{u"frameRate"_s, 30.0}}}}}}}));
    ASSERT_TRUE(videoSender());
    ASSERT_TRUE(videoSender()->track());
    // The one offer is from connecting; filling the slot added none.
    EXPECT_EQ(sent(u"offer"_s), 1);
    ASSERT_TRUE(peer->localPreviewStream());
    EXPECT_EQ(peer->localPreviewStream()->videoTracks().front(), videoSender()->track()) << "the preview is the screen";
    EXPECT_EQ(shareChanges, 1);

    // Without the camera wanted, stopping leaves the slot empty.
    stopSharing(false);
    EXPECT_FALSE(videoSender()->track());
    EXPECT_EQ(sent(u"offer"_s), 1);
    EXPECT_EQ(shareChanges, 2);
}

TEST_F(MeetingSfuPeerDisplayTest, SharingReplacesAndStopsTheCameraWhichComesBackAfterwards)
{
    connect(true, true, true);
    answer();
    const auto camera = peer->localPreviewStream()->videoTracks().front();
    startSharing(std::nullopt);
    // With no source chosen the request asks for plain video, without a device id or frame rate.
    EXPECT_EQ(webRtc.displayMediaRequests.last(), (QJsonObject{{u"audio"_s, false}, {u"video"_s, true}}));
    EXPECT_TRUE(camera->ended());
    const auto screen = videoSender()->track();
    ASSERT_TRUE(screen);
    EXPECT_NE(screen, camera);

    // The camera switch acts on the shared screen's track meanwhile.
    auto off = start(peer->setLocalCamEnabled(false));
    // Switching off disables the screen's track but does not end it; that happens when sharing
    // stops.
    ASSERT_TRUE(eventually([&] { return off->done && !screen->enabled(); }));

    stopSharing(true);
    EXPECT_TRUE(screen->ended());
    // Only video is captured again; audio is false, so the microphone is not requested a second
    // time.
    EXPECT_EQ(webRtc.userMediaRequests.last(),
              (QJsonObject{{u"audio"_s, false},
                           {u"video"_s, QJsonObject{{u"facingMode"_s, u"user"_s},
                                                    {u"width"_s, QJsonObject{{u"ideal"_s, 1280}}},
                                                    {u"height"_s, QJsonObject{{u"ideal"_s, 720}}}}}}));
    const auto cameraAgain = videoSender()->track();
    ASSERT_TRUE(cameraAgain);
    EXPECT_FALSE(cameraAgain->ended());
    EXPECT_EQ(sent(u"offer"_s), 1) << "screen and camera swap on the same sender";
    // The preview is the camera again, without the stopped track.
    ASSERT_EQ(peer->localPreviewStream()->videoTracks().size(), 1u);
    EXPECT_EQ(peer->localPreviewStream()->videoTracks().front(), cameraAgain);
}

TEST_F(MeetingSfuPeerDisplayTest, ARefusedCaptureFailsAndChangesNothing)
{
    connect(true, true, true);
    answer();
    const auto camera = videoSender()->track();
    // Makes the next screen request fail. The camera must still be on the sender and running
    // afterwards, so it may be stopped only once a screen has been obtained.
    webRtc.failures->failNext(u"getDisplayMedia"_s, u"denied"_s);
    auto sharing = start(peer->startDisplayCapture({}, std::nullopt));
    ASSERT_TRUE(eventually([&] { return sharing->done; }));
    EXPECT_TRUE(sharing->failureText().contains(u"denied"_s));
    EXPECT_EQ(videoSender()->track(), camera);
    EXPECT_FALSE(camera->ended());
}

} // namespace
