// The meeting peer's connection and local media on the scripted plug-in: what connect() captures and
// adds for each combination of microphone, camera and meeting kind, its failures, the microphone, camera
// and speaker switches with their renegotiation rules, and dispose (its order and what it releases).

#include "meeting_sfu_peer_test_suite.h"

#include <QJsonDocument>
#include <QUrlQuery>

using namespace velmora;
using namespace velmora::testing;

namespace {

// Runs the peer against fakes that record each call, then checks the records, the peer's getters
// and the log. A test usually goes through connect(), which makes a new peer and returns once the
// first offer is out, then answer(), which feeds the SFU's answer, then a switch, a remote track
// or dispose(). The peer's coroutines advance while the test polls, and its timers follow the
// manual clock, so a wait that depends on time must also move that clock. pc() and socket() give
// the newest connection and socket, so after a second connect they no longer mean the first ones.
// The request list and the change counter run on across connects within a test, so tests that
// connect twice reset what they count.
QJsonObject camera(int width, int height)
{
    return {{u"facingMode"_s, u"user"_s},
            {u"width"_s, QJsonObject{{u"ideal"_s, width}}},
            {u"height"_s, QJsonObject{{u"ideal"_s, height}}}};
}

// The two switch helpers assert inside a void function: a failed ASSERT_TRUE leaves the helper,
// not the test that called it, so later failures in the same test may just follow from the first.
class MeetingSfuPeerTest : public MeetingSfuPeerSuite {
protected:
    // The peer connection's calls that shape what is published, in order.
    QStringList mediaCalls()
    {
        QStringList calls;
        for (const QString &call : pc().calls) {
            // Matches by prefix because a transceiver is recorded with its direction, as in
            // "addTransceiver:sendonly"; the direction stays in the result so cases can compare
            // it.
            if (call.startsWith(u"addTrack") || call.startsWith(u"addTransceiver"))
                calls.append(call);
        }
        return calls;
    }

    // Looks in the plug-in's own list to get the fake type, which the preview stream does not
    // give. Returns null for an unknown id, so callers pass an id just read from a live track.
    std::shared_ptr<FakeMediaStreamTrack> trackNamed(const QString &id)
    {
        for (const auto &track : webRtc.tracks) {
            if (track->id() == id)
                return track;
        }
        return nullptr;
    }

    void switchCamera(bool enabled)
    {
        auto switching = start(peer->setLocalCamEnabled(enabled));
        // Each poll moves the clock by 50 ms, so a timed wait on the camera's path can run out
        // instead of holding the test until the polling limit.
        ASSERT_TRUE(eventually([&] {
            advance(50ms);
            return switching->done;
        }));
    }

    void switchMicrophone(bool enabled)
    {
        auto switching = start(peer->setLocalMicEnabled(enabled));
        // The clock stands still here: the microphone switch has to finish without any timed wait.
        ASSERT_TRUE(eventually([&] { return switching->done; }));
        // Runs what the switch left queued, so an offer sent by mistake would show up before the
        // caller counts offers.
        EXPECT_TRUE(runQueuedTurns());
    }
};

TEST_F(MeetingSfuPeerTest, ConnectCapturesAndAddsWhatEachCombinationAsksFor)
{
    struct Case {
        const char *name;
        bool micOn, camOn, wantVideo;
        QJsonValue capture; // none (undefined) when nothing is captured
        QStringList calls;
        bool preview;
    };
    // The size asked for when connect() or the switch opens the camera; the muted fallback capture
    // asks for 640x480 instead.
    const QJsonObject hd = camera(1280, 720);
    const Case cases[] = {
        {"video meeting, both on",
         true,
         true,
         true,
         QJsonObject{{u"audio"_s, true}, {u"video"_s, hd}},
         {u"addTrack"_s, u"addTrack"_s},
         true},
        {"video meeting, microphone only: a send-only video slot is reserved",
         true,
         false,
         true,
         QJsonObject{{u"audio"_s, true}, {u"video"_s, false}},
         {u"addTrack"_s, u"addTransceiver:sendonly"_s},
         true},
        {"video meeting, camera only",
         false,
         true,
         true,
         QJsonObject{{u"audio"_s, false}, {u"video"_s, hd}},
         {u"addTrack"_s},
         true},
        {"video meeting, both off: receive-only audio and video plus the slot",
         false,
         false,
         true,
         QJsonValue(QJsonValue::Undefined),
         {u"addTransceiver:recvonly"_s, u"addTransceiver:recvonly"_s, u"addTransceiver:sendonly"_s},
         false},
        {"audio meeting with the camera asked for: no camera, no slot",
         true,
         true,
         false,
         QJsonObject{{u"audio"_s, true}, {u"video"_s, false}},
         {u"addTrack"_s},
         true},
        {"audio meeting, both off: receive-only audio only",
         false,
         false,
         false,
         QJsonValue(QJsonValue::Undefined),
         {u"addTransceiver:recvonly"_s},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // These lists grow with every connect, so they are emptied to let each case compare
        // against its own requests and sockets.
        webRtc.userMediaRequests.clear();
        sockets.sockets.clear();
        connect(c.micOn, c.camOn, c.wantVideo);
        // Undefined marks the cases where both devices are off; there even a request with audio
        // and video both false would fail.
        if (c.capture.isUndefined())
            EXPECT_TRUE(webRtc.userMediaRequests.isEmpty());
        else
            EXPECT_EQ(webRtc.userMediaRequests, QList<QJsonObject>{c.capture.toObject()});
        // Order counts as well as content: with the microphone alone in a video meeting, the audio
        // track comes first and the reserved slot second.
        EXPECT_EQ(mediaCalls(), c.calls);
        EXPECT_EQ(peer->localPreviewStream() != nullptr, c.preview);
        // The socket carries the session's token (replacing the stale one), then the first offer.
        const QUrlQuery query(socket().url);
        // Reads all values of the key, not just the first: the session's URL already has
        // token=stale, and a token appended beside it would give two entries and fail.
        EXPECT_EQ(query.allQueryItemValues(u"token"_s), QStringList{QString::fromLatin1(kMeetingSfuToken)});
        EXPECT_EQ(query.queryItemValue(u"room_id"_s), u"5"_s);
        EXPECT_EQ(socket().sentTypes(), QStringList{u"offer"_s});
        // The SDP sent must be the one set as the local description.
        EXPECT_EQ(socket().sentFrames().first().value(u"sdp"_s).toString(), pc().localDescriptions.back().sdp);
        // One connect reports exactly one change, also when nothing was captured.
        EXPECT_EQ(changes, 1);
        // Reset before the dispose, so a change reported while disposing would make the next case
        // count 2.
        changes = 0;
        disposePeer();
    }
}

TEST_F(MeetingSfuPeerTest, ReceiveOnlyTransceiversRefusedJoinWithMutedCaptureInstead)
{
    // The connection does not exist until connect() makes it, so the failure is armed from the
    // hook that runs at its creation.
    webRtc.onPeerConnectionMade = [](FakePeerConnection &made) { made.failures->failNext(u"addTransceiver"_s); };
    auto connecting = startConnect(options(false, false, true));
    ASSERT_TRUE(eventually([&] { return connecting->done; }));
    ASSERT_FALSE(connecting->failure) << connecting->failureText().toStdString();
    // Both devices were asked to be off, yet one capture of both is made, at the smaller size.
    EXPECT_EQ(webRtc.userMediaRequests,
              (QList<QJsonObject>{QJsonObject{{u"audio"_s, true}, {u"video"_s, camera(640, 480)}}}));
    ASSERT_TRUE(peer->localPreviewStream());
    // The member joined with both off, so the captured tracks must stay disabled even though they
    // are published.
    for (const auto &track : peer->localPreviewStream()->tracks())
        EXPECT_FALSE(track->enabled()) << track->id().toStdString();
    // Both muted tracks are published; the video one fills the video sender, so no slot is reserved.
    EXPECT_EQ(mediaCalls(), (QStringList{u"addTransceiver:recvonly"_s, u"addTrack"_s, u"addTrack"_s}));
}

// An SFU that never answers the handshake: after 20 s the connect ends without an offer and the session is lost, for
// the room to restore on a new one; the handshake's text is written down.
TEST_F(MeetingSfuPeerTest, AHandshakeNotAnsweredWithinTwentySecondsLeavesTheSessionLost)
{
    sockets.acceptHandshakes = false;
    auto connecting = startConnect(options(true, false, false));
    // Waits for the socket before moving the clock, so that the 20 s are measured from its
    // opening.
    ASSERT_TRUE(eventually([&] { return !sockets.sockets.empty(); }));
    // Stops just short of the limit: 39 steps of 500 ms and a last one of 400 ms make 19.9 s. The
    // 200 ms that follow bring it to 20.1 s.
    advance(19900ms, 500ms);
    EXPECT_FALSE(connecting->done);
    EXPECT_FALSE(peer->connectionLost());
    advance(200ms);
    ASSERT_TRUE(eventually([&] { return connecting->done; }));
    // The timeout is not thrown: connect() ends normally, and the loss is read from
    // signalingLost() and connectionLost().
    EXPECT_FALSE(connecting->failure) << connecting->failureText().toStdString();
    EXPECT_TRUE(peer->signalingLost());
    EXPECT_TRUE(peer->connectionLost());
    EXPECT_EQ(logLines.filter(u"SFU WebSocket 握手超时（20s）"_s).size(), 1);
    EXPECT_TRUE(pc().localDescriptions.empty()) << "no offer without a socket";
    advance(20000ms, 500ms);
    EXPECT_EQ(sockets.sockets.size(), 1u) << "no socket of this session is opened again";
}

TEST_F(MeetingSfuPeerTest, ACaptureRefusedFailsConnect)
{
    webRtc.failures->failNext(u"getUserMedia"_s, u"no camera"_s);
    auto connecting = startConnect(options(true, true, true));
    ASSERT_TRUE(eventually([&] { return connecting->done; }));
    EXPECT_TRUE(connecting->failureText().contains(u"no camera"_s)) << connecting->failureText().toStdString();
    // The capture comes before the signalling, so its failure leaves no socket behind.
    EXPECT_TRUE(sockets.sockets.empty());
}

TEST_F(MeetingSfuPeerTest, DisposeWhileTheCaptureOpensReleasesItAndSendsNothing)
{
    auto connecting = startConnect(options(true, true, true));
    // Started without running the event loop in between, so dispose() overtakes a connect() that
    // is still waiting for its capture.
    auto disposing = start(peer->dispose());
    ASSERT_TRUE(eventually([&] { return connecting->done && disposing->done; }));
    // Being disposed midway is not an error for connect(); it ends quietly.
    EXPECT_FALSE(connecting->failure);
    // Checks that audio and video tracks were really made; with an empty list the loop below would
    // pass without proving anything.
    ASSERT_EQ(webRtc.tracks.size(), 2u);
    for (const auto &track : webRtc.tracks)
        EXPECT_TRUE(track->ended()) << track->id().toStdString();
    EXPECT_TRUE(sockets.sockets.empty());
    EXPECT_TRUE(pc().closed());
    EXPECT_EQ(peer->localPreviewStream(), nullptr);
}

TEST_F(MeetingSfuPeerTest, MicrophoneSwitchesItsSenderOrCapturesAndRenegotiatesAfterTheAnswer)
{
    // With a microphone sender: the track is switched, nothing is offered.
    connect(true, false, true);
    answer();
    const auto microphone = trackNamed(peer->localPreviewStream()->audioTracks().front()->id());
    switchMicrophone(false);
    EXPECT_FALSE(microphone->enabled());
    switchMicrophone(true);
    EXPECT_TRUE(microphone->enabled());
    // The one offer is that of connect(); neither switch added another.
    EXPECT_EQ(sent(u"offer"_s), 1);
    disposePeer();
    webRtc.userMediaRequests.clear();

    // Joined receive-only: turning it off does nothing; on captures audio and offers at once when stable.
    connect(false, false, true);
    answer();
    switchMicrophone(false);
    EXPECT_EQ(webRtc.userMediaRequests.size(), 0);
    switchMicrophone(true);
    EXPECT_EQ(webRtc.userMediaRequests.last(), (QJsonObject{{u"audio"_s, true}, {u"video"_s, false}}));
    EXPECT_TRUE(pc().calls.contains(u"addTrack"_s));
    // Counted on the second peer's own socket: its first offer plus the one for the microphone.
    EXPECT_TRUE(eventually([&] { return sent(u"offer"_s) == 2; }));
    ASSERT_TRUE(peer->localPreviewStream());
    // The receive-only join had no preview; the capture creates one holding the single audio
    // track.
    EXPECT_EQ(peer->localPreviewStream()->audioTracks().size(), 1u);
}

// Turned on before the first answer, the microphone is announced by a re-offer right after that answer.
TEST_F(MeetingSfuPeerTest, AMicrophoneTurnedOnBeforeTheFirstAnswerIsOfferedAfterIt)
{
    // No answer() follows, so the first offer is still open when the microphone is turned on.
    connect(false, false, false);
    switchMicrophone(true);
    EXPECT_EQ(sent(u"offer"_s), 1);
    answer();
    EXPECT_TRUE(eventually([&] { return sent(u"offer"_s) == 2; }));
}

TEST_F(MeetingSfuPeerTest, CameraFillsTheReservedSlotWithoutAnOffer)
{
    connect(true, false, true);
    answer();
    const int offers = sent(u"offer"_s);
    switchCamera(true);
    // The slot was added after the microphone's track, so it is the last transceiver.
    const auto slot = pc().fakeTransceivers().back();
    ASSERT_EQ(slot->direction(), webrtc::TransceiverDirection::sendOnly);
    ASSERT_TRUE(slot->fakeSender()->track());
    // One replaceTrack puts the camera in the slot.
    EXPECT_EQ(slot->fakeSender()->replaceTrackCalls, 1);
    EXPECT_EQ(sent(u"offer"_s), offers) << "the slot takes the camera without renegotiating";
    ASSERT_TRUE(peer->localPreviewStream());
    EXPECT_EQ(peer->localPreviewStream()->videoTracks().size(), 1u);
    EXPECT_EQ(webRtc.userMediaRequests.last(), (QJsonObject{{u"audio"_s, false}, {u"video"_s, camera(1280, 720)}}));

    // Off and on again switch the sender's track; nothing is captured again.
    const int captures = int(webRtc.userMediaRequests.size());
    const int changesBefore = changes;
    switchCamera(false);
    EXPECT_FALSE(slot->fakeSender()->track()->enabled());
    switchCamera(true);
    EXPECT_TRUE(slot->fakeSender()->track()->enabled());
    EXPECT_EQ(webRtc.userMediaRequests.size(), captures);
    // One change for off and one for on.
    EXPECT_EQ(changes, changesBefore + 2);
}

TEST_F(MeetingSfuPeerTest, CameraInAnAudioMeetingOnlyLogs)
{
    connect(true, false, false);
    switchCamera(true);
    // The single request is the microphone's capture from connect().
    EXPECT_EQ(webRtc.userMediaRequests.size(), 1);
    EXPECT_TRUE(logLines
                    .filter(u"setLocalCamEnabled skip: audio-only meeting (SFU peer _videoMeeting=false) "
                            "enabled=true — 不会挂/推视轨"_s)
                    .size()
                == 1)
        << logLines.join(u'\n').toStdString();
}

TEST_F(MeetingSfuPeerTest, ACameraCapturedAgainReplacesTheEndedTrackInThePreview)
{
    connect(false, true, true);
    answer();
    // The camera track ends (the device went away) and the sender lets go of it.
    const auto first = peer->localPreviewStream()->videoTracks().front();
    first->stop();
    // With the camera alone published, the first transceiver is the camera's.
    const auto sender = std::static_pointer_cast<FakeRtpSender>(pc().fakeTransceivers().front()->sender());
    waitFor(sender->replaceTrack(nullptr));
    switchCamera(true);
    const auto videoTracks = peer->localPreviewStream()->videoTracks();
    // A size of one shows that the ended track was taken out and not left beside the new one.
    ASSERT_EQ(videoTracks.size(), 1u);
    EXPECT_NE(videoTracks.front(), first);
    EXPECT_FALSE(videoTracks.front()->ended());
}

TEST_F(MeetingSfuPeerTest, SpeakerSwitchesEveryRemoteAudioTrackOfTheMixOnlyOnAChange)
{
    connect(true, false, true);
    answer();
    pc().emitTrack(webrtc::MediaKind::audio, {u"591u7"_s}, u"3"_s);
    pc().emitTrack(webrtc::MediaKind::audio, {u"591u8"_s}, u"4"_s);
    ASSERT_TRUE(
        eventually([&] { return peer->remoteMixStream() && peer->remoteMixStream()->audioTracks().size() == 2; }));
    EXPECT_EQ(peer->remoteMixStream()->id(), u"meeting_remote_mix"_s);
    // The user ids come from the stream ids: "591u7" gives 7 and "591u8" gives 8.
    EXPECT_EQ(peer->remoteStreamsByUserId().keys(), (QList<qint64>{7, 8}));

    peer->setRemoteMixOutputEnabled(true); // the current value: nothing
    EXPECT_TRUE(runQueuedTurns());
    peer->setRemoteMixOutputEnabled(false);
    ASSERT_TRUE(eventually([&] {
        for (const auto &track : peer->remoteMixStream()->audioTracks()) {
            if (track->enabled())
                return false;
        }
        return true;
    }));
    // Remote audio that joins while the speaker is off stays off.
    pc().emitTrack(webrtc::MediaKind::audio, {u"591u9"_s}, u"5"_s);
    ASSERT_TRUE(eventually([&] { return peer->remoteMixStream()->audioTracks().size() == 3; }));
    // Polled apart from the count, since the track may be in the mix a moment before it is
    // switched off.
    EXPECT_TRUE(eventually([&] { return !peer->remoteMixStream()->audioTracks().back()->enabled(); }));
}

TEST_F(MeetingSfuPeerTest, DisposeSaysByeClosesAndReleasesInOrderOnce)
{
    connect(true, true, true);
    answer();
    pc().emitTrack(webrtc::MediaKind::audio, {u"591u7"_s}, u"3"_s);
    ASSERT_TRUE(eventually([&] { return peer->remoteMixStream() != nullptr; }));
    // Held here because the peer lets go of its streams in dispose(), and their tracks are checked
    // afterwards.
    const auto mixTrack = peer->remoteMixStream()->audioTracks().front();
    const auto local = peer->localPreviewStream();

    // An answer being applied when dispose starts is finished on the still open connection.
    socket().receive(sdpFrame(u"offer"_s, u"sfu offer 1"_s));
    auto disposing = start(peer->dispose());
    // Moves the clock as it polls, so timed waits inside dispose() can end.
    ASSERT_TRUE(eventually([&] {
        clock.advance(100ms);
        return disposing->done;
    }));
    EXPECT_EQ(pc().remoteDescriptions.back().sdp, u"sfu offer 1"_s);
    // The "bye" must be the last frame, after anything sent for the offer just received.
    EXPECT_EQ(socket().sentTypes().last(), u"bye"_s);
    EXPECT_TRUE(socket().closedByClient);
    EXPECT_TRUE(pc().closed());
    EXPECT_TRUE(mixTrack->ended());
    for (const auto &track : local->tracks())
        EXPECT_TRUE(track->ended());
    EXPECT_EQ(peer->localPreviewStream(), nullptr);
    EXPECT_EQ(peer->remoteMixStream(), nullptr);
    EXPECT_TRUE(peer->remoteStreamsByUserId().isEmpty());

    // A second dispose does nothing; the switches do nothing either.
    const QStringList sentBefore = socket().sentTypes();
    auto again = start(peer->dispose());
    ASSERT_TRUE(eventually([&] { return again->done; }));
    auto mic = start(peer->setLocalMicEnabled(true));
    ASSERT_TRUE(eventually([&] { return mic->done; }));
    EXPECT_EQ(socket().sentTypes(), sentBefore);
    // Still the one capture of connect(): the microphone switch after dispose opened no device.
    EXPECT_EQ(webRtc.userMediaRequests.size(), 1);
}

TEST_F(MeetingSfuPeerTest, TheTokenNeverReachesTheLog)
{
    connect(true, false, true);
    answer();
    socket().endFromServer();
    advance(1000ms);
    // The second socket is the reopened one, so the log now covers a connect and a reconnect.
    ASSERT_TRUE(eventually([&] { return sockets.sockets.size() == 2; }));
    // Both filters must match the same line. The text searched for stops at "token=", so the
    // address is logged with its key, and the loop below checks that the value is absent.
    EXPECT_EQ(logLines.filter(u"sfu_connect"_s).filter(u"room_id=5&call_id=c1&token="_s).size(), 1);
    EXPECT_EQ(logLines.filter(u"sfu_reconnect "_s).size(), 1);
    for (const QString &line : logLines)
        EXPECT_FALSE(line.contains(QString::fromLatin1(kMeetingSfuToken))) << line.toStdString();
}

} // namespace
