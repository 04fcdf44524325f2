// The meeting peer's signalling and recovery on the scripted plug-in and sockets, on a manual clock: the
// SFU's offers queued behind the peer's own, held candidates, an inbound "bye", the 2 s connectivity
// recovery and its deferred ICE restart, the reset of remote media on a drop with the socket reopen
// schedule and its end when the peer is released, the drop before the first answer, and the lost state
// after the last failed attempt.

#include "meeting_sfu_peer_test_suite.h"

#include "core/state/provider_container.h"
#include "core/webrtc/webrtc_plugin.h"
#include "features/meeting/application/room/meeting_room_peer.h"

#include <QTimer>

using namespace velmora;
using namespace velmora::testing;

namespace {

class MeetingSfuPeerRecoveryTest : public MeetingSfuPeerSuite
{
protected:
    // One member publishing audio and video in the SFU's stream "591u<userId>".
    void memberArrives(qint64 userId)
    {
        const QString stream = QStringLiteral("591u%1").arg(userId);
        pc().emitTrack(webrtc::MediaKind::audio, {stream}, QStringLiteral("a%1").arg(userId));
        pc().emitTrack(webrtc::MediaKind::video, {stream}, QStringLiteral("v%1").arg(userId));
        ASSERT_TRUE(eventually([&] { return peer->remoteStreamsByUserId().contains(userId); }));
    }

    bool iceRestartOffered() const
    {
        for (const auto &pcs : webRtc.peerConnections) {
            for (const webrtc::OfferOptions &options : pcs->offerOptions) {
                if (options.iceRestart)
                    return true;
            }
        }
        return false;
    }

    // When each socket after the first was opened, in clock milliseconds.
    std::vector<qint64> openings;

    void recordOpenings()
    {
        const webrtc::SfuSocketOpener inner = sockets.opener();
        // Re-route the opener through one that notes the time; the peer is made after this.
        recordingOpener = [this, inner](const QUrl &url, network::WebSocketConnection::Callbacks callbacks) {
            openings.push_back(clock.monotonicMs());
            auto connection = inner(url, std::move(callbacks));
            if (refuseOpenings)
                QTimer::singleShot(0, [opened = sockets.last()] { opened->endFromServer(); });
            return connection;
        };
    }

    void connectRecorded(bool micOn, bool camOn, bool wantVideo)
    {
        peer = meeting::MeetingSfuPeer::create(&webRtc, recordingOpener, session());
        auto connecting = start(peer->connect(options(micOn, camOn, wantVideo)));
        ASSERT_TRUE(eventually([&] { return connecting->done; }));
        ASSERT_FALSE(connecting->failure) << connecting->failureText().toStdString();
    }

    webrtc::SfuSocketOpener recordingOpener;
    // Every socket opened from now on is ended by the server before its handshake.
    bool refuseOpenings = false;
};

TEST_F(MeetingSfuPeerRecoveryTest, AnInboundByeChangesNothing)
{
    connect(true, false, true);
    answer();
    socket().receive(QJsonObject{{u"type"_s, u"bye"_s}});
    // The peer still negotiates after it: the SFU's next offer is answered.
    socket().receive(sdpFrame(u"offer"_s, u"sfu offer after bye"_s));
    ASSERT_TRUE(eventually([&] { return sent(u"answer"_s) == 1; }));
    EXPECT_FALSE(pc().closed());
    EXPECT_FALSE(socket().closedByClient);
}

TEST_F(MeetingSfuPeerRecoveryTest, SfuOffersWaitBehindTheFirstOfferSixteenAtMostThenEachIsAnswered)
{
    connect(true, false, true);
    for (int i = 1; i <= 17; ++i)
        socket().receive(sdpFrame(u"offer"_s, QStringLiteral("sfu offer %1").arg(i), i));
    EXPECT_TRUE(runQueuedTurns());
    EXPECT_EQ(sent(u"answer"_s), 0);
    socket().receive(sdpFrame(u"answer"_s, u"sfu answer"_s, 18));
    ASSERT_TRUE(eventually([&] { return sent(u"answer"_s) == 16; }));
    // A frame after them is handled once every queued offer has been: the seventeenth never comes.
    socket().receive(candidateFrame(1));
    ASSERT_TRUE(eventually([&] { return pc().addedCandidates.size() == 1; }));
    EXPECT_EQ(sent(u"answer"_s), 16);
    QStringList applied;
    for (const webrtc::SessionDescription &description : pc().remoteDescriptions) {
        if (description.type == webrtc::SdpType::offer)
            applied.append(description.sdp);
    }
    ASSERT_EQ(applied.size(), 16);
    EXPECT_EQ(applied.first(), u"sfu offer 1"_s);
    EXPECT_EQ(applied.last(), u"sfu offer 16"_s);
}

TEST_F(MeetingSfuPeerRecoveryTest, CandidatesBeforeTheAnswerAreHeldThenAddedTheOldestGivingWay)
{
    connect(true, false, true);
    for (int i = 1; i <= 385; ++i)
        socket().receive(candidateFrame(i));
    EXPECT_TRUE(runQueuedTurns());
    EXPECT_TRUE(pc().addedCandidates.empty());
    // Frames are handled in order: the answer comes after every candidate was held.
    answer();
    ASSERT_TRUE(eventually([&] { return pc().addedCandidates.size() == 384; }));
    EXPECT_EQ(pc().addedCandidates.front().candidate, candidateFrame(2).value(u"candidate"_s).toString());
    // After the answer a candidate is added at once; one that fails is tried once more 40 ms later.
    pc().failures->failNext(u"addIceCandidate"_s);
    socket().receive(candidateFrame(999));
    EXPECT_TRUE(runQueuedTurns());
    EXPECT_EQ(pc().addedCandidates.size(), 384u);
    advance(50ms, 10ms);
    EXPECT_TRUE(eventually([&] { return pc().addedCandidates.size() == 385; }));
}

TEST_F(MeetingSfuPeerRecoveryTest, AnAnswerAfterTheConnectionClosedIsNotApplied)
{
    connect(true, false, true);
    pc().setConnectionState(webrtc::PeerConnectionState::closed);
    EXPECT_TRUE(runQueuedTurns()); // the report arrives first
    socket().receive(sdpFrame(u"answer"_s, u"late answer"_s));
    EXPECT_TRUE(runQueuedTurns());
    EXPECT_TRUE(pc().remoteDescriptions.empty());
    EXPECT_EQ(pc().signalingState(), webrtc::SignalingState::haveLocalOffer);
}

TEST_F(MeetingSfuPeerRecoveryTest, ConnectivityRecoveryRestartsIceOnlyAfterTwoSecondsDisconnected)
{
    connect(true, false, true);
    answer();
    // Back within 2 s: nothing.
    pc().setIceConnectionState(webrtc::IceConnectionState::disconnected);
    advance(1500ms);
    pc().setIceConnectionState(webrtc::IceConnectionState::connected);
    advance(1000ms);
    EXPECT_FALSE(iceRestartOffered());
    EXPECT_EQ(sent(u"offer"_s), 1);

    // Disconnected for 2 s: an ICE-restart offer.
    pc().setIceConnectionState(webrtc::IceConnectionState::disconnected);
    advance(1900ms);
    EXPECT_FALSE(iceRestartOffered());
    advance(200ms);
    ASSERT_TRUE(eventually([&] { return sent(u"offer"_s) == 2; }));
    EXPECT_TRUE(iceRestartOffered());
}

// While the peer's own offer waits, the restart is put off until the next stable state, then made.
TEST_F(MeetingSfuPeerRecoveryTest, AnIceRestartDeferredByAPendingOfferIsMadeAtTheNextStableState)
{
    connect(false, false, true);
    answer();
    // A re-offer is outstanding (the microphone), then the transport stays disconnected.
    auto mic = start(peer->setLocalMicEnabled(true));
    ASSERT_TRUE(eventually([&] { return mic->done && sent(u"offer"_s) == 2; }));
    ASSERT_EQ(pc().signalingState(), webrtc::SignalingState::haveLocalOffer);
    pc().setIceConnectionState(webrtc::IceConnectionState::disconnected);
    advance(2100ms);
    EXPECT_TRUE(runQueuedTurns());
    EXPECT_FALSE(iceRestartOffered());
    answer(u"answer to the microphone"_s);
    ASSERT_TRUE(eventually([&] { return sent(u"offer"_s) == 3; }));
    EXPECT_TRUE(iceRestartOffered());
}

TEST_F(MeetingSfuPeerRecoveryTest, ADroppedSocketClearsRemoteMediaReopensAndRestartsIceThenMediaReturn)
{
    connect(true, false, true);
    answer();
    memberArrives(7);
    const int changesBefore = changes;

    socket().endFromServer();
    ASSERT_TRUE(eventually([&] { return peer->remoteStreamsByUserId().isEmpty(); }));
    EXPECT_EQ(peer->remoteMixStream(), nullptr);
    EXPECT_GT(changes, changesBefore);
    advance(750ms);
    EXPECT_EQ(sockets.sockets.size(), 1u);
    advance(100ms);
    ASSERT_TRUE(eventually([&] { return sockets.sockets.size() == 2; }));
    ASSERT_TRUE(eventually([&] { return socket().sentTypes().contains(u"offer"_s); }));
    EXPECT_TRUE(iceRestartOffered());
    answer(u"answer to the restart"_s);
    // The same transceivers carry the member again: its stream and the mix are back.
    ASSERT_TRUE(eventually([&] { return peer->remoteStreamsByUserId().contains(7); }));
    ASSERT_TRUE(peer->remoteMixStream());
    EXPECT_EQ(peer->remoteMixStream()->audioTracks().size(), 1u);
    EXPECT_FALSE(peer->remoteMixStream()->audioTracks().front()->ended());
}

TEST_F(MeetingSfuPeerRecoveryTest, ReopenAttemptsFollowTheScheduleThenThePeerReportsItselfLost)
{
    recordOpenings();
    connectRecorded(true, false, true);
    ASSERT_TRUE(eventually([&] { return !sockets.sockets.empty() && socket().sentTypes().contains(u"offer"_s); }));
    answer();
    pc().setConnectionState(webrtc::PeerConnectionState::connected);
    // Every new socket is refused at once.
    sockets.acceptHandshakes = false;
    refuseOpenings = true;
    const qint64 droppedAt = clock.monotonicMs();
    socket().endFromServer();
    ASSERT_TRUE(eventually([&] {
        advance(10ms, 10ms);
        return peer->signalingLost();
    }, 10000));
    std::vector<qint64> waits;
    for (std::size_t i = 1; i < openings.size(); ++i)
        waits.push_back(openings[i] - droppedAt);
    const std::vector<qint64> expected{800, 1200, 2000, 3600};
    ASSERT_EQ(waits.size(), expected.size());
    for (std::size_t i = 0; i < waits.size(); ++i)
        EXPECT_NEAR(double(waits[i]), double(expected[i]), 30.0) << "attempt " << i + 1;
    advance(20000ms, 500ms);
    EXPECT_EQ(openings.size(), 5u) << "no fifth attempt";

    // The restore on a new session is the room's now: a later failed transport opens nothing more.
    sockets.acceptHandshakes = true;
    refuseOpenings = false;
    pc().setConnectionState(webrtc::PeerConnectionState::failed);
    advance(5000ms, 100ms);
    EXPECT_EQ(openings.size(), 5u);
    EXPECT_TRUE(peer->signalingLost());
    EXPECT_TRUE(peer->connectionLost());
    EXPECT_FALSE(peer->mediaFlowing());
}

// The meeting ends (or the client quits) while a reopen series waits for its first attempt: the release
// cuts the pause short and finishes only once the series has given up, so nothing of the peer is left
// waiting on the clock, and no socket is opened any more.
TEST_F(MeetingSfuPeerRecoveryTest, DisposeDuringAReopenPauseEndsTheSeriesBeforeItFinishes)
{
    connect(true, false, true);
    answer();
    memberArrives(7);
    socket().endFromServer();
    // The member's media go as the series starts its pause.
    ASSERT_TRUE(eventually([&] { return peer->remoteStreamsByUserId().isEmpty(); }));
    advance(100ms);

    auto disposing = start(peer->dispose());
    ASSERT_TRUE(eventually([&] { return disposing->done; })) << "without the clock reaching the pause's end";
    const std::weak_ptr<meeting::MeetingSfuPeer> disposed = peer;
    peer.reset();
    EXPECT_TRUE(disposed.expired()) << "no coroutine of the peer is still waiting";
    advance(2000ms);
    EXPECT_EQ(sockets.sockets.size(), 1u);
}

TEST_F(MeetingSfuPeerRecoveryTest, ASocketDroppedBeforeTheFirstAnswerIsReopenedAndOffersAgain)
{
    connect(true, false, true);
    ASSERT_EQ(sent(u"offer"_s), 1);
    socket().endFromServer();
    advance(900ms);
    ASSERT_TRUE(eventually([&] { return sockets.sockets.size() == 2 && socket().open; }));
    ASSERT_TRUE(eventually([&] { return sent(u"offer"_s) == 1; })) << "the offer goes out again on the new socket";
    EXPECT_FALSE(iceRestartOffered());
    answer();
    EXPECT_EQ(pc().remoteDescriptions.size(), 1u);
    EXPECT_EQ(pc().signalingState(), webrtc::SignalingState::stable);
}

// An SFU that takes the socket and never answers: the page would say connected with nothing to show. The
// watchdog makes the connection lost, the socket is reopened and the offer made again; unanswered once more,
// the meeting goes to its restore on a new SFU session, well within 30 s.
TEST_F(MeetingSfuPeerRecoveryTest, WithoutAnAnswerTheConnectionIsLostReopenedThenRestored)
{
    connect(true, false, true);
    advance(11900ms, 100ms);
    EXPECT_FALSE(peer->connectionLost());
    advance(200ms, 100ms);
    EXPECT_EQ(logLines.filter(u"no_remote_description_within_12s"_s).size(), 1);
    EXPECT_TRUE(peer->connectionLost());
    EXPECT_FALSE(peer->signalingLost());
    ASSERT_TRUE(eventually([&] {
        advance(100ms, 100ms);
        return sockets.sockets.size() == 2 && socket().open && sent(u"offer"_s) == 1;
    })) << "reopened and offered again";
    EXPECT_FALSE(pc().closed());
    advance(12100ms, 100ms);
    EXPECT_TRUE(peer->signalingLost()) << "the restore takes over";
}

// The room sees the lost state through its peer, told by the media-changed callback; the restore is then the room's.
TEST_F(MeetingSfuPeerRecoveryTest, TheRoomsPeerReportsTheLostStateAndItsEnd)
{
    recordOpenings();
    state::ProviderContainer container;
    container.overrideWith(platform::webRtcPluginProvider,
                           state::Provider<platform::WebRtcPlugin *>(
                               [plugin = &webRtc](state::Ref) -> platform::WebRtcPlugin * { return plugin; }));
    container.overrideWith(webrtc::sfuSocketOpenerProvider,
                           state::Provider<webrtc::SfuSocketOpener>([this](state::Ref) { return recordingOpener; }));
    const std::shared_ptr<meeting::MeetingRoomPeer> roomPeer = meeting::meetingSfuRoomPeerFactory(container)(session());
    int lostReports = 0;
    bool lost = false;
    meeting::MeetingSfuConnectOptions connectOptions = options(true, false, true);
    connectOptions.onChanged = [&] {
        if (roomPeer->signalingLost() != lost) {
            lost = roomPeer->signalingLost();
            ++lostReports;
        }
    };
    auto connecting = start(roomPeer->connect(std::move(connectOptions)));
    ASSERT_TRUE(eventually([&] { return connecting->done; }));
    ASSERT_FALSE(connecting->failure) << connecting->failureText().toStdString();
    answer();
    EXPECT_FALSE(roomPeer->signalingLost());

    sockets.acceptHandshakes = false;
    refuseOpenings = true;
    socket().endFromServer();
    ASSERT_TRUE(eventually([&] {
        advance(10ms, 10ms);
        return lost;
    }, 10000));
    EXPECT_EQ(lostReports, 1);
    EXPECT_TRUE(roomPeer->connectionLost());
    EXPECT_FALSE(roomPeer->mediaFlowing());

    auto disposing = start(roomPeer->dispose());
    EXPECT_TRUE(eventually([&] {
        clock.advance(100ms);
        return disposing->done;
    }));
}

// An SFU that falls silent while the connection claims to be up (a service that stopped answering with its sockets left
// open): the connection is lost, which the page says, and its socket is reopened; the SFU answering again ends the loss.
// Lost again before they came back, the meeting goes to its restore on a new SFU session.
TEST_F(MeetingSfuPeerRecoveryTest, MediaThatStopArrivingMakeTheConnectionLostUntilTheyReturn)
{
    const QString announcing = u"v=0\r\nm=video 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:0\r\na=sendrecv\r\na=msid:591u7 v7\r\n"_s;
    connect(true, false, true);
    answer(announcing);
    pc().setIceConnectionState(webrtc::IceConnectionState::connected);
    pc().setConnectionState(webrtc::PeerConnectionState::connected);
    advance(5s, 100ms);
    ASSERT_FALSE(peer->connectionLost());

    pc().inboundMediaFlows = false;
    pc().sfuAnswers = false;
    advance(5s, 100ms);
    EXPECT_TRUE(peer->connectionLost());
    EXPECT_FALSE(peer->signalingLost());
    ASSERT_TRUE(eventually([&] {
        advance(100ms, 100ms);
        return sockets.sockets.size() == 2 && socket().open && sent(u"offer"_s) == 1;
    })) << "the socket is reopened and offers again";
    answer(announcing);
    pc().inboundMediaFlows = true;
    pc().sfuAnswers = true;
    ASSERT_TRUE(eventually([&] {
        advance(100ms, 100ms);
        return !peer->connectionLost();
    }));

    // Lost twice without media in between: the restore takes over.
    pc().inboundMediaFlows = false;
    pc().sfuAnswers = false;
    ASSERT_TRUE(eventually([&] {
        advance(100ms, 100ms);
        return peer->connectionLost() && sockets.sockets.size() == 3 && socket().open && sent(u"offer"_s) == 1;
    }));
    answer(announcing);
    ASSERT_TRUE(eventually([&] {
        advance(100ms, 100ms);
        return peer->signalingLost();
    }));
}

// An SFU that keeps the sections of members who left makes every arrival cost two more: once its offer would take the
// session past its most, the peer is lost for good and the page's restore takes a fresh SFU session, rather than the
// offer being dropped and every later newcomer going unseen.
TEST_F(MeetingSfuPeerRecoveryTest, ASessionGrownPastItsMostSectionsIsRestoredOnAFreshOne)
{
    const auto sections = [](qsizetype count) {
        QString text = u"v=0\r\n"_s;
        for (qsizetype i = 0; i < count; ++i)
            text += QStringLiteral("m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:%1\r\na=msid:591u%2 v%1\r\n")
                        .arg(i)
                        .arg(2000 + i / 2);
        return text;
    };
    connect(true, false, true);
    answer();
    int revision = 2;
    int answers = 0;
    for (qsizetype count = 128; count <= webrtc::SfuPeerSession::kMaxSections; count += 128) {
        socket().receive(sdpFrame(u"offer"_s, sections(count), revision++));
        ++answers;
        ASSERT_TRUE(eventually([&] { return sent(u"answer"_s) == answers; }));
    }
    EXPECT_FALSE(peer->signalingLost());
    EXPECT_FALSE(peer->connectionLost());
    const int changesBefore = changes;

    socket().receive(sdpFrame(u"offer"_s, sections(webrtc::SfuPeerSession::kMaxSections + 2), revision++));
    ASSERT_TRUE(eventually([&] { return peer->signalingLost(); }));
    EXPECT_TRUE(peer->connectionLost()) << "the page says the connection is being restored";
    EXPECT_GT(changes, changesBefore) << "the page was told";
    EXPECT_EQ(pc().remoteDescriptions.back().sdp, sections(webrtc::SfuPeerSession::kMaxSections));
    // Nothing that the old session still does brings it back: media flowing, a reopened socket.
    pc().setConnectionState(webrtc::PeerConnectionState::connected);
    advance(3s, 100ms);
    EXPECT_TRUE(peer->signalingLost());
    EXPECT_EQ(sent(u"answer"_s), answers);
}

} // namespace
