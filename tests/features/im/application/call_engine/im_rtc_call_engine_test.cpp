// The call engine against a scripted peer connection and scripted SFU sockets on a manual clock, with the
// test service behind the REST side (the "bye" signal and the call log).

#include "features/im/application/call_engine/im_rtc_call_engine.h"

#include "features/im/application/realtime/im_call_signals.h"
#include "rtc_call_test_suite.h"

#include "core/webrtc/sfu_signaling_channel.h"
#include "core/webrtc/video_renderer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QUrlQuery>

using namespace velmora;
using namespace velmora::testing;
using namespace std::chrono_literals;

namespace {

using ImRtcCallEngineTest = RtcCallSuite;


// --- start of the call ---

TEST_F(ImRtcCallEngineTest, AVideoCallCapturesCameraAndMicrophoneSendsBothAndOffersOnItsOwnSocket)
{
    startCall(callArgs());
    ASSERT_EQ(webRtc.userMediaRequests.size(), 1);
    const QJsonObject video = webRtc.userMediaRequests[0].value(u"video"_qs).toObject();
    EXPECT_TRUE(webRtc.userMediaRequests[0].value(u"audio"_qs).toBool());
    EXPECT_EQ(video.value(u"facingMode"_qs).toString(), u"user"_qs);
    EXPECT_EQ(video.value(u"width"_qs).toObject(), (QJsonObject{{"ideal", 1280}}));
    EXPECT_EQ(video.value(u"height"_qs).toObject(), (QJsonObject{{"ideal", 720}}));
    EXPECT_EQ(video.value(u"frameRate"_qs).toObject(), (QJsonObject{{"ideal", 30}, {"max", 30}}));

    // Every local track goes out in the local stream; the configuration names the public STUN entry.
    ASSERT_EQ(pc().fakeTransceivers().size(), 2u);
    for (const auto &transceiver : pc().fakeTransceivers())
        EXPECT_EQ(transceiver->fakeSender()->streamIds(), QStringList{engine->localStream()->id()});
    EXPECT_FALSE(pc().configuration().value(u"iceServers"_qs).toArray().isEmpty());

    // The session's token replaces the one in the URL; other parameters stay.
    const QUrlQuery query(socket().url);
    EXPECT_EQ(query.allQueryItemValues(u"token"_qs), QStringList{QString::fromLatin1(kSfuToken)});
    EXPECT_EQ(query.queryItemValue(u"conversation_id"_qs), u"101"_qs);
    EXPECT_EQ(socket().sentFrames().first(), sdpFrame(u"offer"_qs, u"fake offer 1"_qs));
    EXPECT_FALSE(engine->remoteMediaStarted());
    // The caller's clock runs from the start.
    clock.advance(3s);
    EXPECT_EQ(engine->shownDurationSeconds(), 3);
}

TEST_F(ImRtcCallEngineTest, AVoiceCallAsksForNoCameraAndTheCalleesClockWaitsForRemoteMedia)
{
    startCall(callArgs(false, false));
    EXPECT_EQ(webRtc.userMediaRequests[0], (QJsonObject{{"audio", true}, {"video", false}}));
    EXPECT_EQ(pc().fakeTransceivers().size(), 1u);
    clock.advance(3s);
    EXPECT_EQ(engine->shownDurationSeconds(), std::nullopt);
    answer();
    pc().emitTrack(webrtc::MediaKind::audio, {u"591u1002"_qs}, u"1"_qs);
    ASSERT_TRUE(eventually([&] { return engine->remoteMediaStarted(); }));
    clock.advance(2s);
    EXPECT_EQ(engine->shownDurationSeconds(), 2);
}

TEST_F(ImRtcCallEngineTest, ASessionWithoutTokenCapturesNothing)
{
    im::ImRtcCallRouteArgs args = callArgs();
    args.sfuSession.token.clear();
    engine = im::ImRtcCallEngine::create(container(), args);
    engine->start();
    ASSERT_TRUE(eventually([&] { return engine->errorText().has_value(); }));
    EXPECT_EQ(*engine->errorText(), u"SFU 会话无效，请返回重试"_qs);
    EXPECT_TRUE(webRtc.userMediaRequests.isEmpty());
    EXPECT_TRUE(sockets.sockets.empty());
}

TEST_F(ImRtcCallEngineTest, AFailingStartShowsItsErrorKeepsThePageAndReleasesWhatItCaptured)
{
    struct Case
    {
        const char *failure;
        const char *operation; // the first failing operation: the capture, or one after it
    };
    for (const Case &c : {Case{"camera busy", "getUserMedia"}, Case{"no codecs", "createPeerConnection"}}) {
        SCOPED_TRACE(c.failure);
        webRtc.tracks.clear();
        webRtc.failures->failNext(QString::fromLatin1(c.operation), QString::fromLatin1(c.failure));
        engine = im::ImRtcCallEngine::create(container(), callArgs());
        QSignalSpy leave(engine.get(), &im::ImRtcCallEngine::leaveRequested);
        engine->start();
        ASSERT_TRUE(eventually([&] { return engine->errorText().has_value(); }));
        EXPECT_EQ(*engine->errorText(), u"通话初始化失败："_qs + QString::fromLatin1(c.failure));
        EXPECT_EQ(leave.count(), 0);
        EXPECT_FALSE(engine->ended());
        // The camera light goes off at once, not when the user leaves the page.
        EXPECT_EQ(engine->localStream(), nullptr);
        for (const auto &track : webRtc.tracks)
            EXPECT_TRUE(track->ended()) << qPrintable(track->id());
        engine->pageDisposed();
        finished = std::make_unique<QSignalSpy>(engine.get(), &im::ImRtcCallEngine::hangUpFinished);
        waitUntilHungUp();
        finished.reset();
        engine.reset();
    }
}

TEST_F(ImRtcCallEngineTest, ASocketThatCannotOpenEndsTheCallWithoutTellingTheService)
{
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "refused" : "timed out");
        logLines.clear();
        sockets.sockets.clear();
        sockets.acceptHandshakes = false;
        engine = im::ImRtcCallEngine::create(container(), callArgs());
        QSignalSpy leave(engine.get(), &im::ImRtcCallEngine::leaveRequested);
        QSignalSpy done(engine.get(), &im::ImRtcCallEngine::hangUpFinished);
        engine->start();
        ASSERT_TRUE(eventually([&] { return !sockets.sockets.empty(); }));
        if (refused) {
            sockets.last()->endFromServer();
        } else {
            clock.advance(19s);
            ASSERT_TRUE(runQueuedTurns());
            EXPECT_FALSE(engine->errorText());
            clock.advance(1s);
        }
        ASSERT_TRUE(eventually([&] { return done.count() == 1; }));
        EXPECT_EQ(engine->errorText(), u"通话已结束或无法接入"_qs);
        EXPECT_EQ(leave.count(), 1);
        EXPECT_TRUE(webRtc.peerConnections.back()->closed());
        if (!refused) {
            // The time-out names the address the socket was opened on (its scheme and port included), never
            // the token in its query.
            const QStringList failures = logLines.filter(u"sfu_open_failed"_qs);
            ASSERT_EQ(failures.size(), 1) << logLines.join(u'\n').toStdString();
            EXPECT_TRUE(failures[0].contains(u"SFU WebSocket 握手超时（20s），请检查网络与 ws://127.0.0.1:9/sfu/ws"_qs))
                << failures[0].toStdString();
            EXPECT_FALSE(failures[0].contains(u"wss://"_qs)) << failures[0].toStdString();
            EXPECT_FALSE(failures[0].contains(QString::fromLatin1(kSfuToken))) << failures[0].toStdString();
        }
        engine.reset();
    }
    EXPECT_TRUE(byeSignals().isEmpty());
    EXPECT_TRUE(callLogs().isEmpty());
}

TEST_F(ImRtcCallEngineTest, TheVideoSenderIsAskedForItsBitrateAndResolutionAtMostTwice)
{
    for (const bool encodings : {true, false}) {
        SCOPED_TRACE(encodings ? "with encodings" : "without encodings");
        webRtc.peerConnections.clear();
        startCall(callArgs());
        answer();
        std::shared_ptr<FakeRtpSender> video;
        for (const auto &transceiver : pc().fakeTransceivers()) {
            if (transceiver->kind() == webrtc::MediaKind::video)
                video = transceiver->fakeSender();
            if (!encodings)
                transceiver->fakeSender()->scriptedParameters().encodings.clear();
        }
        ASSERT_TRUE(video);
        clock.advance(499ms);
        ASSERT_TRUE(runQueuedTurns());
        EXPECT_EQ(video->setParametersCalls, 0);
        clock.advance(1ms);
        if (encodings) {
            ASSERT_TRUE(eventually([&] { return video->parameters().degradationPreference.has_value(); }));
            EXPECT_EQ(video->setParametersCalls, 1);
            const webrtc::RtpParameters applied = video->parameters();
            ASSERT_EQ(applied.encodings.size(), 1u);
            EXPECT_EQ(applied.encodings[0].maxBitrate, 2500000);
            EXPECT_EQ(applied.degradationPreference, webrtc::DegradationPreference::maintainResolution);
        }
        // Applied once, or found nothing twice: no third look.
        clock.advance(2200ms);
        ASSERT_TRUE(runQueuedTurns());
        clock.advance(10s);
        ASSERT_TRUE(runQueuedTurns());
        EXPECT_EQ(video->setParametersCalls, encodings ? 1 : 0);
        engine->hangUp();
        waitUntilHungUp();
        engine.reset();
    }
}

// --- signalling ---

TEST_F(ImRtcCallEngineTest, TheSfusOffersAreTakenByRevisionAndAnsweredAStaleAnswerIsDropped)
{
    startCall(callArgs());
    socket().receive(sdpFrame(u"ANSWER"_qs, u"sfu answer"_qs, 7));
    ASSERT_TRUE(eventually([&] { return engine->remoteDescriptionSet(); }));

    // Offers by revision: 7 is new, "rev" 5 is older, the text "8" is newer.
    socket().receive(sdpFrame(u"offer"_qs, u"offer r7"_qs, 7));
    socket().receive(sdpFrame(u"offer"_qs, u"offer r5"_qs, 5, u"rev"_qs));
    socket().receive(sdpFrame(u"offer"_qs, u"offer r8"_qs, u"8"_qs, u"revision"_qs));
    socket().receive(sdpFrame(u"offer"_qs, u"offer plain"_qs));
    ASSERT_TRUE(eventually([&] { return answersSent() == 3; }));
    QStringList applied;
    for (const auto &description : pc().remoteDescriptions)
        applied.append(description.sdp);
    EXPECT_EQ(applied, (QStringList{u"sfu answer"_qs, u"offer r7"_qs, u"offer r8"_qs, u"offer plain"_qs}));

    // Nothing waits for an answer now: it never reaches the peer connection.
    // Frames are handled in order: once the offer behind it is answered, the answer has been handled.
    socket().receive(sdpFrame(u"answer"_qs, u"late answer"_qs, 99));
    socket().receive(sdpFrame(u"offer"_qs, u"offer after it"_qs, 9));
    ASSERT_TRUE(eventually([&] { return answersSent() == 4; }));
    applied.clear();
    for (const auto &description : pc().remoteDescriptions)
        applied.append(description.sdp);
    EXPECT_FALSE(applied.contains(u"late answer"_qs));
}

TEST_F(ImRtcCallEngineTest, CandidatesBeforeTheFirstAnswerWaitAndTheNewest384AreAddedInOrder)
{
    startCall(callArgs());
    for (int i = 0; i < 385; ++i)
        socket().receive(candidateFrame(i));
    ASSERT_TRUE(runQueuedTurns());
    EXPECT_TRUE(pc().addedCandidates.empty());
    answer();
    // Hundreds of candidates through the sanitized engine take seconds on a busy machine.
    ASSERT_TRUE(eventually([&] { return pc().addedCandidates.size() == 384; }, 15000));
    EXPECT_EQ(pc().addedCandidates.front().candidate, candidateFrame(1).value(u"candidate"_qs).toString());
    EXPECT_EQ(pc().addedCandidates.back().candidate, candidateFrame(384).value(u"candidate"_qs).toString());

    // Afterwards a candidate goes in at once; one that fails is tried again 40 ms later.
    pc().failures->failNext(u"addIceCandidate"_qs);
    const int timers = clock.activeTimerCount();
    socket().receive(candidateFrame(900));
    ASSERT_TRUE(eventually([&] { return clock.activeTimerCount() == timers + 1; })); // the 40 ms pause
    EXPECT_EQ(pc().addedCandidates.size(), 384u);
    clock.advance(40ms);
    ASSERT_TRUE(eventually([&] { return pc().addedCandidates.size() == 385; }));
    EXPECT_EQ(pc().calls.count(u"addIceCandidate"_qs), 384 + 2);
}

TEST_F(ImRtcCallEngineTest, CandidatesAfterADescriptionAreLimitedTo384UntilAnIceRestart)
{
    startCall(callArgs());
    answer();
    for (int i = 0; i < 1000; ++i)
        socket().receive(candidateFrame(i));
    ASSERT_TRUE(eventually([&] { return pc().addedCandidates.size() == 384; }, 15000));

    // A renegotiation of the SFU brings no more: the limit holds per call, not per description. Frames are
    // handled in order: once it is answered, every candidate before it has been dealt with.
    socket().receive(sdpFrame(u"offer"_qs, u"renegotiation"_qs));
    ASSERT_TRUE(eventually([&] { return answersSent() == 1; }));
    EXPECT_EQ(pc().addedCandidates.size(), 384u);
    EXPECT_EQ(pc().addedCandidates.back().candidate, candidateFrame(383).value(u"candidate"_qs).toString());
    socket().receive(candidateFrame(2000));

    // An ICE restart (2 s disconnected) gathers anew: the SFU's candidates for it are taken.
    pc().setIceConnectionState(webrtc::IceConnectionState::disconnected);
    pc().setConnectionState(webrtc::PeerConnectionState::disconnected);
    ASSERT_TRUE(eventually([&] {
        clock.advance(100ms);
        return !pc().offerOptions.empty() && pc().offerOptions.back().iceRestart;
    }));
    ASSERT_TRUE(eventually([&] { return socket().sentTypes().count(u"offer"_qs) == 2; }));
    socket().receive(sdpFrame(u"answer"_qs, u"answer to the restart"_qs));
    socket().receive(candidateFrame(3000));
    ASSERT_TRUE(eventually([&] { return pc().addedCandidates.size() == 385; }));
    EXPECT_EQ(pc().addedCandidates.back().candidate, candidateFrame(3000).value(u"candidate"_qs).toString());
    EXPECT_FALSE(engine->ended());
}

TEST_F(ImRtcCallEngineTest, SfuOffersDuringTheOwnOfferWaitForItsAnswerAndTheSeventeenthIsDropped)
{
    startCall(callArgs());
    for (int i = 0; i < 17; ++i)
        socket().receive(sdpFrame(u"offer"_qs, QStringLiteral("queued offer %1").arg(i), i));
    ASSERT_TRUE(runQueuedTurns());
    EXPECT_EQ(answersSent(), 0);
    answer();
    ASSERT_TRUE(eventually([&] { return answersSent() == 16; }));
    // One more offer, taken after the queue: once it is answered, the queue has been worked through.
    socket().receive(sdpFrame(u"offer"_qs, u"offer after the queue"_qs, 100));
    ASSERT_TRUE(eventually([&] { return answersSent() == 17; }));
    ASSERT_EQ(pc().remoteDescriptions.size(), 18u);
    EXPECT_EQ(pc().remoteDescriptions[0].sdp, u"sfu answer"_qs) << "no offer is taken before the own offer's answer";
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(pc().remoteDescriptions[i + 1].sdp, QStringLiteral("queued offer %1").arg(i));
}

TEST_F(ImRtcCallEngineTest, TheSameSfuOfferWithinFourSecondsIsAnsweredOnce)
{
    startCall(callArgs());
    answer();
    const QString head(480, QLatin1Char('x'));
    struct Step
    {
        QString sdp;
        std::chrono::milliseconds after;
        int answers;
    };
    const Step steps[] = {
        {head + u"-one"_qs, 0ms, 1},
        {head + u"-one"_qs, 3999ms, 1},  // the same text again within the window
        {head + u"-two"_qs, 0ms, 1},     // same length and first 480 code units: the same offer
        {head + u"-two"_qs, 4000ms, 2},  // the window has passed
        {u"another offer"_qs, 0ms, 3},
    };
    for (const Step &step : steps) {
        clock.advance(step.after);
        socket().receive(sdpFrame(u"offer"_qs, step.sdp));
        ASSERT_TRUE(runQueuedTurns());
        ASSERT_TRUE(eventually([&] { return answersSent() == step.answers; })) << qPrintable(step.sdp.right(8));
    }
}

TEST_F(ImRtcCallEngineTest, WithoutAnAnswerTheWatchdogRetriesOnANewSocketOnceThenGivesUp)
{
    startCall(callArgs());
    clock.advance(11999ms);
    ASSERT_TRUE(runQueuedTurns());
    EXPECT_EQ(sockets.sockets.size(), 1u);
    clock.advance(1ms);
    ASSERT_TRUE(eventually([&] { return sockets.sockets.size() == 2 && sockets.last()->sentTypes().contains(u"offer"_qs); }));
    EXPECT_TRUE(sockets.sockets[0]->closedByClient);
    EXPECT_EQ(pc().calls.count(u"createOffer"_qs), 2);

    // The first socket's answer arrives late: it belongs to an older socket and is dropped.
    sockets.sockets[0]->receive(sdpFrame(u"answer"_qs, u"answer on the old socket"_qs));
    ASSERT_TRUE(runQueuedTurns());
    EXPECT_FALSE(engine->remoteDescriptionSet());
    EXPECT_TRUE(pc().remoteDescriptions.empty());

    clock.advance(12s);
    waitUntilHungUp();
    EXPECT_EQ(engine->errorText(), u"信令超时，请检查网络后重试"_qs);
    EXPECT_EQ(leaves->count(), 1);
    EXPECT_EQ(sockets.sockets.size(), 2u);
    EXPECT_TRUE(byeSignals().isEmpty());
    EXPECT_TRUE(callLogs().isEmpty());
}

TEST_F(ImRtcCallEngineTest, TheSfusByeEndsTheCallWithTheTextOfHowFarItGot)
{
    for (const bool established : {false, true}) {
        SCOPED_TRACE(established ? "established" : "before the answer");
        sockets.sockets.clear();
        startCall(callArgs());
        if (established)
            answer();
        socket().receive({{"type", "bye"}});
        waitUntilHungUp();
        EXPECT_EQ(engine->errorText(), established ? u"通话连接已断开"_qs : u"通话已结束或无法接入"_qs);
        EXPECT_EQ(leaves->count(), 1);
        engine.reset();
    }
    EXPECT_TRUE(byeSignals().isEmpty());
}

// --- remote media ---

TEST_F(ImRtcCallEngineTest, OneToOneTheFirstRemoteMediaBecomeTheLargePictureOnceAndVideoIsNeverReplacedByAudio)
{
    startCall(callArgs());
    answer();
    EXPECT_FALSE(engine->remoteMediaStarted()); // the SFU's answer says nothing about the callee
    const auto video = pc().emitTrack(webrtc::MediaKind::video, {u"591u1002"_qs}, u"1"_qs);
    ASSERT_TRUE(eventually([&] { return engine->remoteMediaStarted(); }));
    EXPECT_EQ(engine->remoteRendererStream(), video.streams.front());
    EXPECT_FALSE(engine->localVideoIsMain());

    // The user swaps back; the stream's audio does not undo it.
    engine->setLocalVideoIsMain(true);
    pc().emitTrack(webrtc::MediaKind::audio, {u"591u1002"_qs}, u"2"_qs);
    // An audio-only stream arriving later does not take the video's place.
    pc().emitTrack(webrtc::MediaKind::audio, {u"other"_qs}, u"3"_qs);
    ASSERT_TRUE(runQueuedTurns()); // the connection hands its tracks over on the next turn
    EXPECT_TRUE(engine->localVideoIsMain());
    EXPECT_EQ(engine->remoteRendererStream(), video.streams.front());
}

TEST_F(ImRtcCallEngineTest, TheOtherSidesMediaInTheAnswerArriveOnTheCallsOwnTransceivers)
{
    startCall(callArgs());
    // As a peer connection reports it: the answer's sections receive on the offer's transceivers, whose
    // track events come before the answer is applied.
    const QStringList callee{u"591u1002"_qs};
    answer(fakeSdp({{.kind = webrtc::MediaKind::audio, .mid = u"0"_qs, .streamIds = callee},
                    {.kind = webrtc::MediaKind::video, .mid = u"1"_qs, .streamIds = callee}}));
    ASSERT_TRUE(eventually([&] { return engine->remoteMediaStarted(); }));
    ASSERT_NE(engine->remoteRendererStream(), nullptr);
    EXPECT_EQ(engine->remoteRendererStream()->id(), u"591u1002"_qs);
    EXPECT_EQ(engine->remoteRendererStream()->videoTracks().size(), 1u);
    EXPECT_EQ(engine->remoteRendererStream()->audioTracks().size(), 1u);
    EXPECT_EQ(pc().fakeTransceivers().size(), 2u) << "no transceiver of its own for what the answer sends";
}

TEST_F(ImRtcCallEngineTest, ARemoteTrackWithoutAStreamIsShownInAStreamOfItsOwn)
{
    startCall(callArgs(true, false));
    answer();
    pc().emitTrack(webrtc::MediaKind::audio, {}, u"0"_qs);
    ASSERT_TRUE(eventually([&] { return engine->remoteRendererStream() != nullptr; }));
    EXPECT_EQ(engine->remoteRendererStream()->id(), u"im_rtc_rx"_qs);
    EXPECT_EQ(engine->remoteRendererStream()->tracks().size(), 1u);
}

TEST_F(ImRtcCallEngineTest, AGroupCallShowsNineVideoStreamsAndMixesEveryMembersAudio)
{
    startCall(callArgs(true, true, true));
    answer();
    QList<webrtc::TrackEvent> audio;
    for (int member = 0; member < 10; ++member) {
        const QString stream = QStringLiteral("591u%1").arg(2000 + member);
        pc().emitTrack(webrtc::MediaKind::video, {stream}, QString::number(2 * member));
        audio.append(pc().emitTrack(webrtc::MediaKind::audio, {stream}, QString::number(2 * member + 1)));
    }
    // The same track reported again is mixed once.
    pc().events.onTrack(audio.front());
    // The remote renderer plays the mix of every member's audio.
    const auto mix = [&] { return engine->remoteRendererStream(); };
    ASSERT_TRUE(eventually([&] { return mix() && mix()->tracks().size() == 10; }));
    ASSERT_TRUE(runQueuedTurns());
    ASSERT_EQ(engine->groupTiles().size(), 9u);
    for (int member = 0; member < 9; ++member)
        EXPECT_EQ(engine->groupTiles()[member].streamId, QStringLiteral("591u%1").arg(2000 + member));
    EXPECT_EQ(mix()->tracks().size(), 10u); // the tenth member is heard
    EXPECT_EQ(mix()->id(), u"im_group_remote_mix"_qs);
}

// A member whose SFU session was replaced (after an outage) is offered again on new transceivers under
// the same stream id; her old tracks stay in the stream but carry nothing, so the pictures move to the
// new video track. For a one-to-one call (false) and a group call (true).
class ImRtcCallPictureTrackTest : public RtcCallSuite, public ::testing::WithParamInterface<bool>
{};

TEST_P(ImRtcCallPictureTrackTest, APictureThatMovesToANewTrackOfItsStreamIsShownFromTheNewTrack)
{
    const bool group = GetParam();
    const auto attached = [](const webrtc::MediaStreamPtr &stream, const webrtc::TrackEvent &event) {
        webrtc::VideoRenderer renderer;
        renderer.setStream(stream);
        return std::static_pointer_cast<FakeMediaStreamTrack>(event.track)->sinkCount() == 1;
    };
    startCall(callArgs(true, true, group));
    answer();
    const QStringList member{u"591u1002"_qs};
    const webrtc::TrackEvent before = pc().emitTrack(webrtc::MediaKind::video, member, u"1"_qs);
    ASSERT_TRUE(eventually([&] { return engine->remoteMediaStarted(); }));
    ASSERT_TRUE(runQueuedTurns());
    const webrtc::MediaStreamPtr stream = before.streams.front();
    const int binding = engine->remoteRendererBinding();

    const webrtc::TrackEvent after = pc().emitTrack(webrtc::MediaKind::video, member, u"3"_qs);
    ASSERT_TRUE(runQueuedTurns());
    EXPECT_GT(engine->remoteRendererBinding(), binding) << "the page attaches its pictures again";
    if (group) {
        ASSERT_EQ(engine->groupTiles().size(), 1u);
        EXPECT_EQ(engine->groupTiles().front().stream, stream);
    } else {
        EXPECT_EQ(engine->remoteRendererStream(), stream);
    }
    EXPECT_TRUE(attached(stream, after));
    EXPECT_FALSE(attached(stream, before));

    // The same track reported again moves nothing.
    const int settled = engine->remoteRendererBinding();
    pc().events.onTrack(after);
    ASSERT_TRUE(runQueuedTurns());
    EXPECT_EQ(engine->remoteRendererBinding(), settled);
}

INSTANTIATE_TEST_SUITE_P(OneToOneAndGroup, ImRtcCallPictureTrackTest, ::testing::Bool());

// --- the end of the call ---

TEST_F(ImRtcCallEngineTest, TheEndButtonTellsTheSfuThenTheServiceAndWritesTheCallLog)
{
    struct Case
    {
        const char *name;
        bool caller;
        std::optional<std::chrono::seconds> mediaFor; // none: no remote media arrived
        const char *end;
        int seconds;
    };
    const Case cases[] = {
        {"caller before media", true, std::nullopt, "cancel", 0},
        {"callee before media", false, std::nullopt, "hangup", 0},
        {"caller after 65 s of media", true, 65s, "hangup", 65},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        velmora::testing::waitFor(service->reset());
        signIn(kAlice);
        startCall(callArgs(c.caller, true));
        // The caller's clock counts the ringing; the call log does not.
        clock.advance(7s);
        if (c.mediaFor) {
            answer();
            pc().setConnectionState(webrtc::PeerConnectionState::connected);
            pc().emitTrack(webrtc::MediaKind::video, {u"591u1002"_qs}, u"1"_qs);
            ASSERT_TRUE(eventually([&] { return engine->remoteMediaStarted(); }));
            clock.advance(*c.mediaFor);
        }
        const auto localTracks = engine->localStream()->tracks();
        FakeSfuSocket &sfu = socket();
        engine->hangUp();
        engine->hangUp(); // a second press does nothing
        EXPECT_TRUE(engine->ended());
        EXPECT_TRUE(engine->routePopAllowed());
        EXPECT_EQ(leaves->count(), 1);
        waitUntilHungUp();

        EXPECT_EQ(sfu.sentTypes().last(), u"bye"_qs);
        EXPECT_TRUE(sfu.closedByClient);
        const QList<QJsonObject> byes = byeSignals();
        ASSERT_EQ(byes.size(), 1);
        EXPECT_EQ(byes[0].value(u"call_id"_qs).toString(), u"rtc_1700000000000000"_qs);
        EXPECT_EQ(byes[0].value(u"conversation_id"_qs).toInteger(), kAliceBobChat);
        const QList<QJsonObject> logs = callLogs();
        ASSERT_EQ(logs.size(), 1);
        EXPECT_EQ(logs[0].value(u"e"_qs).toString(), QString::fromLatin1(c.end));
        EXPECT_EQ(logs[0].value(u"s"_qs).toInt(), c.seconds);
        EXPECT_EQ(logs[0].value(u"m"_qs).toString(), u"video"_qs);
        EXPECT_TRUE(pc().closed());
        for (const auto &track : localTracks)
            EXPECT_TRUE(track->ended());
        EXPECT_EQ(engine->localStream(), nullptr);
        EXPECT_EQ(engine->remoteRendererStream(), nullptr);
        engine.reset();
    }
}

TEST_F(ImRtcCallEngineTest, LeavingThePageHangsUpWithoutLeavingAnyRouteAndOutlivesThePage)
{
    startCall(callArgs());
    std::weak_ptr<im::ImRtcCallEngine> weak = engine;
    QSignalSpy *done = finished.get();
    const auto localTracks = engine->localStream()->tracks();
    engine->pageDisposed();
    for (const auto &track : localTracks)
        EXPECT_TRUE(track->ended());
    engine.reset(); // the page let go of it
    ASSERT_FALSE(weak.expired());
    ASSERT_TRUE(eventually([&] { return done->count() == 1; }, 15000));
    EXPECT_EQ(leaves->count(), 0);
    EXPECT_EQ(byeSignals().size(), 1);
    ASSERT_EQ(callLogs().size(), 1);
    EXPECT_EQ(callLogs()[0].value(u"e"_qs).toString(), u"cancel"_qs);
    EXPECT_TRUE(eventually([&] { return weak.expired(); }));
}

TEST_F(ImRtcCallEngineTest, TheOtherSidesByeOrDeclineEndsAOneToOneCallOnly)
{
    struct Case
    {
        const char *name;
        QJsonObject data;
        bool group;
        bool ends;
    };
    const QJsonObject decline{{"conversation_id", double(kAliceBobChat)}, {"kind", "decline"},
                              {"from_user_id", double(kBob.id)}};
    auto with = [&](QJsonObject data, const char *key, QJsonValue value) {
        data.insert(QString::fromLatin1(key), value);
        return data;
    };
    const Case cases[] = {
        {"decline", decline, false, true},
        {"bye by sender_id", with(with(decline, "kind", "bye"), "from_user_id", 0), false, true},
        {"another call", with(decline, "call_id", "rtc_1"), false, false}, // (the case's own id otherwise)
        {"another conversation", with(decline, "conversation_id", 102), false, false},
        {"my own other device", with(decline, "from_user_id", double(kAlice.id)), false, false},
        {"an invite", with(decline, "kind", "invite"), false, false},
        {"a group call", decline, true, false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each call its own id, as calls have: the last event is handed to the next page at once.
        im::ImRtcCallRouteArgs args = callArgs(true, true, c.group);
        args.callId = QStringLiteral("rtc_17000000000000%1").arg(++n);
        startCall(args);
        QJsonObject data = c.data;
        if (!data.contains(u"call_id"_qs))
            data.insert(u"call_id"_qs, args.callId);
        if (c.name == std::string_view("bye by sender_id"))
            data.insert(u"sender_id"_qs, double(kBob.id));
        sendRealtime(data);
        if (c.ends) {
            waitUntilHungUp();
            EXPECT_EQ(leaves->count(), 1);
            EXPECT_FALSE(engine->errorText());
        } else {
            EXPECT_FALSE(engine->ended());
            engine->pageDisposed();
            waitUntilHungUp();
        }
        engine.reset();
    }
    // Only the pages that this side left wrote anything.
    EXPECT_EQ(byeSignals().size(), 5);
    EXPECT_EQ(callLogs().size(), 5);
}

TEST_F(ImRtcCallEngineTest, TheSfuSayingTheOtherMemberLeftEndsAOneToOneCallAndALostOneLeavesTheLogHere)
{
    struct Case
    {
        const char *name;
        QJsonObject frame;
        bool group;
        bool ends;
        bool writesHere; // the REST "bye" and the call log
    };
    const Case cases[] = {
        {"left by its bye", {{"type", "peer_left"}, {"user_id", double(kBob.id)}, {"reason", "bye"}}, false, true, false},
        {"lost", {{"type", "peer_left"}, {"user_id", double(kBob.id)}, {"reason", "lost"}}, false, true, true},
        {"my own other session", {{"type", "peer_left"}, {"user_id", double(kAlice.id)}, {"reason", "lost"}}, false, false, true},
        {"a group call", {{"type", "peer_left"}, {"user_id", double(kBob.id)}, {"reason", "lost"}}, true, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        velmora::testing::waitFor(service->reset());
        signIn(kAlice);
        startCall(callArgs(true, true, c.group));
        answer();
        pc().emitTrack(webrtc::MediaKind::video, {u"591u1002"_qs}, u"1"_qs);
        ASSERT_TRUE(eventually([&] { return engine->remoteMediaStarted(); }));
        socket().receive(c.frame);
        ASSERT_TRUE(runQueuedTurns());
        EXPECT_EQ(engine->ended(), c.ends);
        if (!c.ends)
            engine->pageDisposed();
        waitUntilHungUp();
        EXPECT_EQ(leaves->count(), c.ends ? 1 : 0);
        EXPECT_FALSE(engine->errorText());
        EXPECT_EQ(byeSignals().size(), c.writesHere ? 1 : 0);
        EXPECT_EQ(callLogs().size(), c.writesHere ? 1 : 0);
        engine.reset();
    }
}

TEST_F(ImRtcCallEngineTest, NoLogLineCarriesTheSfuTokenOrTheAccessToken)
{
    startCall(callArgs());
    answer();
    pc().emitTrack(webrtc::MediaKind::video, {u"591u1002"_qs}, u"1"_qs);
    engine->hangUp();
    waitUntilHungUp();
    ASSERT_FALSE(logLines.isEmpty());
    bool connectLine = false;
    for (const QString &line : logLines) {
        EXPECT_FALSE(line.contains(QString::fromLatin1(kSfuToken))) << qPrintable(line);
        EXPECT_FALSE(line.contains(accessToken)) << qPrintable(line);
        if (line.contains(u"sfu_connect"_qs)) {
            connectLine = true;
            EXPECT_TRUE(line.contains(QStringLiteral("token_len=%1").arg(qstrlen(kSfuToken)))) << qPrintable(line);
        }
    }
    EXPECT_TRUE(connectLine);
}

// The engine hears call signals only as the realtime dispatcher hands them on: the socket's events reach
// no call while nothing dispatches them, what the dispatcher refuses (this user's own signal) reaches
// neither the engine nor any other registration of the call, and the last one handed on reaches a call
// that registers after it.
class ImRtcCallEngineWithoutDispatcherTest : public RtcCallSuite
{
protected:
    void SetUp() override
    {
        runDispatcher = false;
        RtcCallSuite::SetUp();
    }
};

TEST_F(ImRtcCallEngineWithoutDispatcherTest, CallSignalsReachTheEngineThroughTheDispatcherOnly)
{
    const im::ImRtcCallRouteArgs args = callArgs();
    startCall(args);
    QStringList heard;
    const realtime::Registration probe = im::imListenToCallSignals(
        container(), args.conversationId, args.callId,
        [&](const im::ImCallSignal &signal) { heard.append(signal.kind + u':' + QString::number(signal.senderId)); });
    const auto bye = [&](qint64 from) {
        return QJsonObject{{"conversation_id", double(kAliceBobChat)}, {"call_id", args.callId}, {"kind", "bye"},
                           {"from_user_id", double(from)}};
    };
    auto life = std::make_shared<int>(0);
    const auto dispatch = [&](const QJsonObject &data) {
        im::imDispatchRealtimeEvent(container(), QJsonObject{{"event", "call_signal"}, {"data", data}}, life);
        ASSERT_TRUE(runQueuedTurns());
    };

    // The socket is open (something watches it) but nothing dispatches its events.
    const state::Subscription socket = container().listen(im::imRealtimeProvider, [](const auto &) {});
    sendRealtime(bye(kBob.id));
    EXPECT_TRUE(heard.isEmpty());
    EXPECT_FALSE(engine->ended());

    dispatch(bye(kAlice.id)); // this user's own: refused by the dispatcher
    EXPECT_TRUE(heard.isEmpty());
    EXPECT_FALSE(engine->ended());

    dispatch(bye(kBob.id));
    EXPECT_EQ(heard, QStringList{u"bye:%1"_qs.arg(kBob.id)});
    waitUntilHungUp();
    EXPECT_EQ(leaves->count(), 1);
    EXPECT_TRUE(byeSignals().isEmpty()); // the other side's bye: this side sends none

    // A call that registers after its other side's bye (sent while the call was opening) hears it at once.
    QStringList late;
    const realtime::Registration lateProbe = im::imListenToCallSignals(
        container(), args.conversationId, args.callId, [&](const im::ImCallSignal &signal) { late.append(signal.kind); });
    EXPECT_EQ(late, QStringList{u"bye"_qs});
}

} // namespace
