// Calls between real client processes (tests/support/chat_client) on the WebRTC plug-in's synthetic
// devices, through the test service's SFU, in a network namespace of their own.

#include "features/im/chat/end_to_end/chat_clients_suite.h"
#include "support/busy_cpus.h"
#include "support/chat_client/loudness_around_mute.h"
#include "support/hung_process.h"
#include "support/sfu_wire.h"

#include <QColor>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <thread>

using namespace velmora;
using namespace velmora::testing;
using namespace std::chrono_literals;

namespace {

// The sanitized build's clients and service run several times slower, and a client checks its memory for
// leaks on its way out: limits on how fast something happens are that much wider there.
constexpr int kSlowdown = VELMORA_SANITIZED_BUILD ? 4 : 1;

struct RemoteVideo
{
    QString streamId;
    QString size;
    QStringList quadrants;
};

class CallsTest : public ChatClientsSuite
{
protected:
    QTemporaryDir profiles;

    // A client signed in as `user` whose event socket is open: an invite is only an event, so a call
    // placed before the callee's socket opens would never reach it.
    std::unique_ptr<ChatClientProcess> start(const SeedUser &user, bool manualClock = false)
    {
        auto process = client(user, profiles.filePath(QString::fromLatin1(user.userName)), {}, manualClock);
        EXPECT_TRUE(eventuallyTrue([&] { return velmora::testing::waitFor(service->openImSockets(user.id)) > 0; }))
            << user.userName << "'s event socket did not open";
        return process;
    }

    static QList<RemoteVideo> remoteVideos(const QStringList &lines)
    {
        QList<RemoteVideo> videos;
        for (const QString &line : lines) {
            const QStringList parts = line.split(u'\t');
            if (parts.size() == 4 && parts[0] == u"video")
                videos.append({parts[1], parts[2], parts[3].split(u' ')});
        }
        return videos;
    }

    // The pattern's quadrants: red, green, blue, yellow.
    static void expectTestPattern(const RemoteVideo &video)
    {
        ASSERT_EQ(video.quadrants.size(), 4) << qPrintable(video.streamId);
        const QColor tl(video.quadrants[0]), tr(video.quadrants[1]), bl(video.quadrants[2]), br(video.quadrants[3]);
        EXPECT_TRUE(tl.red() > 150 && tl.green() < 90) << qPrintable(tl.name());
        EXPECT_TRUE(tr.green() > 150 && tr.red() < 90) << qPrintable(tr.name());
        EXPECT_TRUE(bl.blue() > 150 && bl.green() < 90) << qPrintable(bl.name());
        EXPECT_TRUE(br.red() > 150 && br.green() > 150 && br.blue() < 110) << qPrintable(br.name());
    }

    static QList<QJsonObject> callLogs(qint64 conversationId)
    {
        QList<QJsonObject> logs;
        for (const QJsonObject &message : velmora::testing::waitFor(service->storedImMessages(conversationId))) {
            if (message.value(u"content_type"_qs).toString() == u"call_log") {
                QJsonObject log = QJsonDocument::fromJson(message.value(u"content"_qs).toString().toUtf8()).object();
                log.insert(u"sender"_qs, message.value(u"sender_id"_qs));
                logs.append(log);
            }
        }
        return logs;
    }

    static QStringList signalKinds()
    {
        QStringList kinds;
        for (const RecordedRequest &request : velmora::testing::waitFor(service->requests())) {
            if (request.path == u"/im/calls/signal" && request.method == "POST")
                kinds.append(QJsonDocument::fromJson(request.body).object().value(u"kind"_qs).toString());
        }
        return kinds;
    }

    // The user's SFU session of the call: how many offers came.
    static QJsonObject sfuSessionOf(const SeedUser &user)
    {
        // The service may still be busy with a flood of frames.
        for (const QJsonObject &session : velmora::testing::waitFor(service->sfuSessions(), 10s * kSlowdown)) {
            if (session.value(u"user_id"_qs).toInteger() == user.id)
                return session;
        }
        return {};
    }
    // How often the user's sockets attached in the call, over every session the service gave her: a
    // reconnect whose first attempt fails asks for a new one.
    static int attaches(const SeedUser &user) { return sfuSessionOf(user).value(u"user_attaches"_qs).toInt(); }
    static int offersReceived(const SeedUser &user)
    {
        return sfuSessionOf(user).value(u"received"_qs).toObject().value(u"offer"_qs).toInt();
    }

    static bool eventuallyTrue(const std::function<bool()> &condition, std::chrono::milliseconds limit = 30s)
    {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            if (condition())
                return true;
            QTest::qWait(100);
        }
        return condition();
    }

    // Alice calls Bob with video; Bob takes it on his panel; both see the other's pictures.
    void callThroughThePanel(ChatClientProcess &alice, ChatClientProcess &bob)
    {
        const QString callId = valueOf(alice.run(QStringLiteral("call-start %1 1").arg(kAliceBobChat)), u"call"_qs);
        bob.run(u"call-panel"_qs);
        EXPECT_EQ(valueOf(bob.run(u"call-answer"_qs), u"call"_qs), callId);
        ASSERT_EQ(remoteVideos(alice.run(u"call-media 1"_qs, 40s)).size(), 1);
        ASSERT_EQ(remoteVideos(bob.run(u"call-media 1"_qs, 40s)).size(), 1);
    }

    static bool stillInTheCall(ChatClientProcess &process)
    {
        const QStringList status = process.run(u"call-status"_qs);
        return valueOf(status, u"ended"_qs) == u"0" && valueOf(status, u"status"_qs).startsWith(u"通话中");
    }

    // Each side's picture of the other shows 20 more frames, and both are still in the call.
    static void expectBothPicturesFlowing(ChatClientProcess &alice, ChatClientProcess &bob)
    {
        bob.run(u"call-flowing 20"_qs, 40s);
        alice.run(u"call-flowing 20"_qs, 40s);
        EXPECT_TRUE(stillInTheCall(alice));
        EXPECT_TRUE(stillInTheCall(bob));
    }

    // Both sides' pictures of the other show 20 more frames from `since` within the limit (the
    // clients watch at the same time; each waits for them 30 s at most), and both are still in the call.
    static void expectBothPicturesBackWithin(ChatClientProcess &alice, ChatClientProcess &bob,
                                             std::chrono::steady_clock::time_point since, const char *what)
    {
        alice.post(u"call-flowing 20"_qs);
        bob.post(u"call-flowing 20"_qs);
        for (const auto &[side, name] : {std::pair{&alice, "Alice"}, std::pair{&bob, "Bob"}}) {
            bool moved = false;
            try {
                side->finish(40s);
                moved = true;
            } catch (const std::runtime_error &stopped) {
                ADD_FAILURE() << "the picture at " << name << "'s side did not move again within 30 s of " << what
                              << ": " << stopped.what();
            }
            const double after = std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
            if (moved) {
                std::printf("the picture at %s's side moved again by %.1f s after %s\n", name, after, what);
                EXPECT_LE(after, 10.0 * kSlowdown) << "the picture at " << name << "'s side, after " << what;
            }
        }
        EXPECT_TRUE(stillInTheCall(alice));
        EXPECT_TRUE(stillInTheCall(bob));
    }
};

// Also leaves a picture of Bob's window with the panel in $VELMORA_SCREENSHOT_DIR when that is set; under
// Xvfb with the xcb platform it is what the X server shows (docs/screenshots/im/incoming-call-zh.png):
//   xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb VELMORA_SCREENSHOT_DIR=<dir>
//       tests/support/in_private_network.sh build/tests/features/im/call_screen/im_rtc_calls_test --gtest_filter=*Panel*
TEST_F(CallsTest, TheCalleesPanelShowsTheCallAndItsAnswerPutsBothInTheCall)
{
    auto alice = start(kAlice);
    auto bob = start(kBob);
    const QString callId = valueOf(alice->run(QStringLiteral("call-start %1 1").arg(kAliceBobChat)), u"call"_qs);
    const QStringList panel = bob->run(u"call-panel"_qs);
    EXPECT_EQ(valueOf(panel, u"kind"_qs), u"邀请你视频通话"_qs);
    EXPECT_FALSE(valueOf(panel, u"title"_qs).isEmpty());
    const QString dir = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        bob->run(u"screenshot "_qs + QDir(dir).filePath(u"incoming-call-zh.png"_qs));

    EXPECT_EQ(valueOf(bob->run(u"call-answer"_qs), u"call"_qs), callId);
    const QList<RemoteVideo> atAlice = remoteVideos(alice->run(u"call-media 1"_qs, 40s));
    const QList<RemoteVideo> atBob = remoteVideos(bob->run(u"call-media 1"_qs, 40s));
    ASSERT_EQ(atAlice.size(), 1);
    ASSERT_EQ(atBob.size(), 1);
    expectTestPattern(atAlice[0]);
    expectTestPattern(atBob[0]);
    EXPECT_TRUE(stillInTheCall(*alice));
    EXPECT_TRUE(stillInTheCall(*bob));
    // The callee answered through the SFU alone: no signal of his, and no call log until the end.
    EXPECT_EQ(signalKinds(), QStringList{u"invite"_qs});
    alice->run(u"call-hangup"_qs);
    bob->run(u"call-ended"_qs);
}

// Both microphones carry the tone, which each side's audio processing turns down. When Alice
// turns hers off with the call screen's button, what Bob's speaker plays from then on is no louder than
// what it played of her before: her client sends no burst of unprocessed microphone sound as the mute
// begins.
TEST_F(CallsTest, AMuteSendsNothingLouderThanTheSoundBeforeIt)
{
    auto alice = start(kAlice);
    auto bob = start(kBob);
    callThroughThePanel(*alice, *bob);
    QTest::qWait(1500); // a second and more of her sound at his speaker

    expectNoClickAfterMute(loudnessAroundMute(*bob, [&] { alice->run(u"call-mic off"_qs); }));
    alice->run(u"call-hangup"_qs);
    bob->run(u"call-ended"_qs);
}

TEST_F(CallsTest, ACallSurvivesADroppedSfuSocketAndADroppedEventSocket)
{
    auto alice = start(kAlice);
    auto bob = start(kBob);
    callThroughThePanel(*alice, *bob);
    const int attachesBefore = attaches(kBob);
    const int offersBefore = offersReceived(kBob);
    ASSERT_GE(attachesBefore, 1);

    // The SFU drops Bob's socket: he comes back on the same session with an ICE-restart offer.
    EXPECT_EQ(velmora::testing::waitFor(service->sfuControl(u"drop"_qs, {{"user_id", kBob.id}}))
                  .value(u"dropped"_qs).toInt(), 1);
    EXPECT_TRUE(eventuallyTrue([&] { return attaches(kBob) == attachesBefore + 1 && offersReceived(kBob) > offersBefore; }));
    expectBothPicturesFlowing(*alice, *bob);

    // The event socket goes away: the call does not depend on it.
    EXPECT_GE(velmora::testing::waitFor(service->dropImSockets(kBob.id)), 1);
    EXPECT_GE(velmora::testing::waitFor(service->dropImSockets(kAlice.id)), 1);
    expectBothPicturesFlowing(*alice, *bob);
    EXPECT_EQ(attaches(kBob), attachesBefore + 1);

    alice->run(u"call-hangup"_qs);
    bob->run(u"call-ended"_qs);
}

// Bob's first attempt to come back is refused, so his next asks the service for a new SFU session: the
// SFU offers each side the other's media again on new transceivers, and both pictures move to them.
TEST_F(CallsTest, AReconnectOnANewSfuSessionBringsBothPicturesBack)
{
    auto alice = start(kAlice);
    auto bob = start(kBob);
    callThroughThePanel(*alice, *bob);
    const auto sfuHandshakes = [] {
        const QList<RecordedRequest> requests = velmora::testing::waitFor(service->requests());
        return std::count_if(requests.begin(), requests.end(), [](const RecordedRequest &request) {
            return request.method == "WEBSOCKET" && request.path == u"/sfu/ws";
        });
    };
    const auto handshakesBefore = sfuHandshakes();
    const int attachesBefore = attaches(kBob);

    velmora::testing::waitFor(service->setSfuFaults({{"refuse_handshake", true}}));
    EXPECT_EQ(velmora::testing::waitFor(service->sfuControl(u"drop"_qs, {{"user_id", kBob.id}}))
                  .value(u"dropped"_qs).toInt(), 1);
    // The next attempt is 1.4 s after the refused one.
    EXPECT_TRUE(eventuallyTrue([&] { return sfuHandshakes() > handshakesBefore; }));
    velmora::testing::waitFor(service->setSfuFaults({{"refuse_handshake", false}}));
    EXPECT_TRUE(eventuallyTrue([&] { return attaches(kBob) > attachesBefore; }));

    expectBothPicturesFlowing(*alice, *bob);
    alice->run(u"call-hangup"_qs);
    bob->run(u"call-ended"_qs);
}

// Bob's SFU socket drops and the SFU refuses every new one for a while (Alice's stays), with two CPUs kept busy
// all along: his client comes back through its reconnect series within the SFU's grace, so Alice hears nothing
// of it and the call goes on with both pictures.
TEST_F(CallsTest, AMemberAwayForThreeEightOrTenSecondsComesBackIntoTheCallWithBothPictures)
{
    BusyCpus busy(2);
    auto alice = start(kAlice);
    auto bob = start(kBob);
    callThroughThePanel(*alice, *bob);

    for (const std::chrono::seconds away : {3s, 8s, 10s}) {
        SCOPED_TRACE(away.count());
        velmora::testing::waitFor(service->setSfuFaults({{"refuse_handshake", true}}));
        EXPECT_EQ(velmora::testing::waitFor(service->sfuControl(u"drop"_qs, {{"user_id", kBob.id}}))
                      .value(u"dropped"_qs).toInt(), 1);
        QTest::qWait(int(std::chrono::milliseconds(away).count()));
        velmora::testing::waitFor(service->setSfuFaults({{"refuse_handshake", false}}));
        expectBothPicturesFlowing(*alice, *bob);
    }
    alice->run(u"call-hangup"_qs);
    bob->run(u"call-ended"_qs);
}

// Ten calls, in each of which one side's process is killed (the caller and the callee in turn): the SFU tells the
// other side that its peer was lost once her socket is gone and her media have stopped for 8 s, and the other
// side ends the call within 15 s of the kill, every time, and writes the call's one call log.
TEST_F(CallsTest, WhenOneSidesProcessIsKilledTheOtherEndsWithinFifteenSecondsAndWritesTheOneCallLog)
{
    // The sanitizer build runs the first trials only (VELMORA_CALL_KILL_TRIALS): its clients are several times
    // slower to start.
    const int trials = qEnvironmentVariableIsSet("VELMORA_CALL_KILL_TRIALS")
                           ? qEnvironmentVariableIntValue("VELMORA_CALL_KILL_TRIALS")
                           : 10;
    std::unique_ptr<ChatClientProcess> alice = start(kAlice);
    std::unique_ptr<ChatClientProcess> bob = start(kBob);
    QList<double> endedAfter;
    for (int trial = 0; trial < trials; ++trial) {
        SCOPED_TRACE(trial);
        const bool killCaller = trial % 2 == 0;
        std::unique_ptr<ChatClientProcess> &killed = killCaller ? alice : bob;
        ChatClientProcess &survivor = killCaller ? *bob : *alice;
        const SeedUser &survivorUser = killCaller ? kBob : kAlice;
        const int logsBefore = int(callLogs(kAliceBobChat).size());
        const int byesBefore = int(signalKinds().count(u"bye"_qs));
        callThroughThePanel(*alice, *bob);

        const auto killedAt = std::chrono::steady_clock::now();
        killed->kill();
        survivor.run(u"call-ended"_qs, 30s * kSlowdown);
        endedAfter.append(std::chrono::duration<double>(std::chrono::steady_clock::now() - killedAt).count());
        std::printf("trial %d: the %s's side ended %.1f s after the kill\n", trial, killCaller ? "callee" : "caller",
                    endedAfter.last());
        EXPECT_LE(endedAfter.last(), 15.0 * kSlowdown);

        // The killed side can write nothing any more: the survivor tells the service and writes the one call log.
        EXPECT_TRUE(eventuallyTrue([&] { return signalKinds().count(u"bye"_qs) == byesBefore + 1; }));
        const QList<QJsonObject> logs = callLogs(kAliceBobChat);
        ASSERT_EQ(logs.size(), logsBefore + 1);
        EXPECT_EQ(logs.last().value(u"sender"_qs).toInteger(), survivorUser.id);
        EXPECT_EQ(logs.last().value(u"e"_qs).toString(), u"hangup"_qs);
        // Once more for the next trial, now that the other side's ending has been counted.
        killed.reset();
        killed = start(killCaller ? kAlice : kBob);
    }
    const auto slowest = std::max_element(endedAfter.cbegin(), endedAfter.cend());
    if (slowest != endedAfter.cend())
        std::printf("the slowest of %lld ends came %.1f s after its kill\n", qlonglong(endedAfter.size()), *slowest);
    // Nothing more was written after the last trial's log: one per call.
    EXPECT_EQ(int(callLogs(kAliceBobChat).size()), trials);
}

TEST_F(CallsTest, AByeLostInTheCalleesEventSocketGapStillEndsTheCalleesCall)
{
    auto alice = start(kAlice);
    auto bob = start(kBob);
    callThroughThePanel(*alice, *bob);

    // Bob's event socket comes back only after a pause: the caller's "bye" goes out meanwhile.
    EXPECT_GE(velmora::testing::waitFor(service->dropImSockets(kBob.id)), 1);
    alice->run(u"call-hangup"_qs);
    EXPECT_EQ(velmora::testing::waitFor(service->openImSockets(kBob.id)), 0);
    bob->run(u"call-ended"_qs, 15s);

    const QList<QJsonObject> logs = callLogs(kAliceBobChat);
    ASSERT_EQ(logs.size(), 1);
    EXPECT_EQ(logs[0].value(u"sender"_qs).toInteger(), kAlice.id);
    EXPECT_EQ(signalKinds(), (QStringList{u"invite"_qs, u"bye"_qs}));
}

// The whole service hangs 30 s (stopped: its sockets stay open, nothing answers, the SFU forwards no
// packet): both pictures move again soon after it resumes, and both sides are still in the call.
TEST_F(CallsTest, AfterTheServiceHungThirtySecondsBothPicturesMoveAgainWithinTenSeconds)
{
    auto alice = start(kAlice);
    auto bob = start(kBob);
    callThroughThePanel(*alice, *bob);

    HungProcess hung(service->processId());
    std::this_thread::sleep_for(30s);
    hung.resume();
    expectBothPicturesBackWithin(*alice, *bob, std::chrono::steady_clock::now(), "the service's resume");

    alice->run(u"call-hangup"_qs);
    bob->run(u"call-ended"_qs);
}

// Both sides' SFU sockets are reset and the whole service stops for 30 s right after: the SFU counts none of the
// time it stood against the members' grace, so both come back to their sessions once it resumes, and both
// pictures move again within 10 s. No call log is written for a call that goes on, and its hang-up writes one.
TEST_F(CallsTest, AfterTheServiceHungThirtySecondsWithItsSfuSocketsResetBothPicturesMoveAgainWithinTenSeconds)
{
    auto alice = start(kAlice);
    auto bob = start(kBob);
    callThroughThePanel(*alice, *bob);

    for (const SeedUser &user : {kAlice, kBob}) {
        const QJsonObject dropped = velmora::testing::waitFor(service->sfuControl(u"drop"_qs, {{"user_id", user.id}}));
        EXPECT_EQ(dropped.value(u"dropped"_qs).toInt(), 1) << user.userName;
    }
    {
        HungProcess hung(service->processId());
        std::this_thread::sleep_for(30s);
    }
    expectBothPicturesBackWithin(*alice, *bob, std::chrono::steady_clock::now(), "the service's resume");
    EXPECT_TRUE(callLogs(kAliceBobChat).isEmpty());

    alice->run(u"call-hangup"_qs);
    bob->run(u"call-ended"_qs);
    EXPECT_EQ(callLogs(kAliceBobChat).size(), 1);
}

// The service hangs for good (400 s, on the clients' clocks, which move on only when told): each side ends the
// call by the media-loss rule, 75 s after its media stopped, not sooner and not much later.
TEST_F(CallsTest, AfterTheServiceHungFourHundredSecondsBothSidesEndTheCallByTheMediaLossRule)
{
    auto alice = start(kAlice, true);
    auto bob = start(kBob, true);
    callThroughThePanel(*alice, *bob);

    HungProcess hung(service->processId());
    // The packets under way when the service stopped are taken in by then: their last one arrived at
    // second 0 of the clients' clocks, which move on 1 s at a time from now.
    QTest::qWait(2000);
    std::optional<int> aliceEnded, bobEnded;
    for (int second = 1; second <= 400 && !(aliceEnded && bobEnded); ++second) {
        for (const auto &[side, ended] : {std::pair{alice.get(), &aliceEnded}, std::pair{bob.get(), &bobEnded}}) {
            side->run(u"advance 1000"_qs);
            if (!*ended && valueOf(side->run(u"call-status"_qs), u"ended"_qs) == u"1")
                *ended = second;
        }
        QTest::qWait(100); // what the clients' libraries do in their own time
    }
    hung.resume();
    // The page is done once its call log's write, which waits 4 s for the hung service, has given up.
    for (const auto &[side, ended] : {std::pair{alice.get(), aliceEnded}, std::pair{bob.get(), bobEnded}}) {
        ASSERT_TRUE(ended.has_value()) << "a call did not end";
        std::printf("a call ended %d s into the hang\n", *ended);
        EXPECT_GE(*ended, 75);
        EXPECT_LE(*ended, 80);
        EXPECT_EQ(side->logLinesWith(u"recovery_ended reason=media_loss"_qs).size(), 1);
    }
}

// The SFU refuses every socket for 30 s while the rest of the service runs, and both sides' SFU sockets
// drop as the refusal begins: both pictures move again soon after the refusal ends.
TEST_F(CallsTest, AfterTheSfuRefusedItsSocketsForThirtySecondsBothPicturesMoveAgainWithinTenSeconds)
{
    auto alice = start(kAlice);
    auto bob = start(kBob);
    callThroughThePanel(*alice, *bob);

    velmora::testing::waitFor(service->setSfuFaults({{"refuse_handshake", true}}));
    for (const SeedUser &user : {kAlice, kBob}) {
        const QJsonObject dropped = velmora::testing::waitFor(service->sfuControl(u"drop"_qs, {{"user_id", user.id}}));
        EXPECT_EQ(dropped.value(u"dropped"_qs).toInt(), 1) << user.userName;
    }
    std::this_thread::sleep_for(30s);
    velmora::testing::waitFor(service->setSfuFaults({{"refuse_handshake", false}}));
    expectBothPicturesBackWithin(*alice, *bob, std::chrono::steady_clock::now(), "the refusal's end");

    alice->run(u"call-hangup"_qs);
    bob->run(u"call-ended"_qs);
}

TEST_F(CallsTest, AHundredThousandCandidatesAfterTheAnswerLeaveTheNextCallWorkingAndQuittingQuick)
{
    auto alice = start(kAlice);
    auto bob = start(kBob);
    velmora::testing::waitFor(service->setSfuFaults({{"candidates_after_answer", 100000}}));
    alice->run(QStringLiteral("call-start %1 1").arg(kAliceBobChat));
    bob->run(u"call-panel"_qs);
    bob->run(u"call-answer"_qs);
    // Wait until the flood has been sent to both.
    EXPECT_TRUE(eventuallyTrue([&] {
        return sfuSessionOf(kAlice).value(u"frames_sent"_qs).toInt() > 100000
               && sfuSessionOf(kBob).value(u"frames_sent"_qs).toInt() > 100000;
    }, 60s * kSlowdown));
    alice->run(u"call-hangup"_qs, 40s);
    bob->run(u"call-ended"_qs, 40s);

    velmora::testing::waitFor(service->setSfuFaults({{"candidates_after_answer", 0}}), 10s * kSlowdown);
    callThroughThePanel(*alice, *bob);
    // Quitting with the call up does not wait for the library's threads.
    const auto quitting = std::chrono::steady_clock::now();
    alice.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - quitting, 2s * kSlowdown);
    bob->run(u"call-ended"_qs, 15s);
}

TEST_F(CallsTest, TwentySocketDropsAtRandomMomentsNeverEndTheCallNorRunTwoReconnectsAtOnce)
{
    const quint32 seed = qEnvironmentVariableIsSet("VELMORA_SEED") ? quint32(qEnvironmentVariableIntValue("VELMORA_SEED"))
                                                                    : QRandomGenerator::global()->generate();
    SCOPED_TRACE(QStringLiteral("VELMORA_SEED=%1").arg(seed).toStdString());
    QRandomGenerator random(seed);
    auto alice = start(kAlice);
    auto bob = start(kBob);
    callThroughThePanel(*alice, *bob);
    const int attachesBefore = attaches(kBob);

    int dropped = 0;
    for (int drop = 0; drop < 20; ++drop) {
        SCOPED_TRACE(drop);
        bob->run(QStringLiteral("idle %1").arg(random.bounded(1500)));
        dropped += velmora::testing::waitFor(service->sfuControl(u"drop"_qs, {{"user_id", kBob.id}}))
                       .value(u"dropped"_qs).toInt();
        ASSERT_EQ(valueOf(bob->run(u"call-status"_qs), u"ended"_qs), u"0"_qs);
    }
    ASSERT_GE(dropped, 1);
    // Every drop that hit a socket brought exactly one new one: one series at a time, each ended by
    // its first success.
    EXPECT_TRUE(eventuallyTrue([&] { return attaches(kBob) == attachesBefore + dropped; }));
    bob->run(u"idle 3000"_qs);
    EXPECT_EQ(attaches(kBob), attachesBefore + dropped);
    expectBothPicturesFlowing(*alice, *bob);
    // On the wire: each socket's first frame was the client's offer.
    EXPECT_EQ(socketsNotOpenedByAnOffer(velmora::testing::waitFor(service->sfuSockets())), QStringList());
    alice->run(u"call-hangup"_qs);
    bob->run(u"call-ended"_qs);
}

TEST_F(CallsTest, AOneToOneVideoCallShowsEachSidesPatternToTheOtherAndEndsOnBothWhenTheCallerHangsUp)
{
    auto alice = start(kAlice);
    auto bob = start(kBob);
    const auto began = std::chrono::steady_clock::now();
    const QString callId = valueOf(alice->run(QStringLiteral("call-start %1 1").arg(kAliceBobChat)), u"call"_qs);
    ASSERT_TRUE(callId.startsWith(u"rtc_"));
    EXPECT_EQ(valueOf(bob->run(u"call-accept "_qs + callId), u"call"_qs), callId);

    const QList<RemoteVideo> atAlice = remoteVideos(alice->run(u"call-media 1"_qs, 40s));
    const QList<RemoteVideo> atBob = remoteVideos(bob->run(u"call-media 1"_qs, 40s));
    ASSERT_EQ(atAlice.size(), 1);
    ASSERT_EQ(atBob.size(), 1);
    EXPECT_EQ(atAlice[0].streamId, QStringLiteral("591u%1").arg(kBob.id));
    EXPECT_EQ(atBob[0].streamId, QStringLiteral("591u%1").arg(kAlice.id));
    expectTestPattern(atAlice[0]);
    expectTestPattern(atBob[0]);
    EXPECT_TRUE(valueOf(alice->run(u"call-status"_qs), u"status"_qs).startsWith(u"通话中"));

    alice->run(u"idle 1200"_qs);
    alice->run(u"call-hangup"_qs);
    // Bob's call ends through the realtime "bye"; his side writes nothing.
    bob->run(u"call-ended"_qs);
    const qint64 elapsed = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - began).count();

    EXPECT_EQ(signalKinds(), (QStringList{u"invite"_qs, u"bye"_qs}));
    const QList<QJsonObject> logs = callLogs(kAliceBobChat);
    ASSERT_EQ(logs.size(), 1);
    EXPECT_EQ(logs[0].value(u"sender"_qs).toInteger(), kAlice.id);
    EXPECT_EQ(logs[0].value(u"e"_qs).toString(), u"hangup"_qs);
    EXPECT_EQ(logs[0].value(u"m"_qs).toString(), u"video"_qs);
    EXPECT_GE(logs[0].value(u"s"_qs).toInt(), 1);
    EXPECT_LE(logs[0].value(u"s"_qs).toInt(), elapsed);
}

TEST_F(CallsTest, AGroupCallOfThreeGivesEveryMemberBothOthersStreams)
{
    auto alice = start(kAlice);
    auto bob = start(kBob);
    auto carol = start(kCarol);
    const QString callId = valueOf(alice->run(QStringLiteral("call-start %1 1 %2 %3").arg(kProductGroup).arg(kBob.id).arg(kCarol.id)),
                                   u"call"_qs);
    EXPECT_EQ(valueOf(bob->run(u"call-accept "_qs + callId), u"call"_qs), callId);
    EXPECT_EQ(valueOf(carol->run(u"call-accept "_qs + callId), u"call"_qs), callId);

    struct Member
    {
        ChatClientProcess *process;
        const SeedUser *user;
    };
    const Member members[] = {{alice.get(), &kAlice}, {bob.get(), &kBob}, {carol.get(), &kCarol}};
    for (const Member &member : members) {
        SCOPED_TRACE(member.user->userName);
        QStringList expected, seen;
        for (const Member &other : members) {
            if (other.user != member.user)
                expected.append(QStringLiteral("591u%1").arg(other.user->id));
        }
        for (const RemoteVideo &video : remoteVideos(member.process->run(u"call-media 2"_qs, 40s))) {
            seen.append(video.streamId);
            expectTestPattern(video);
        }
        seen.sort();
        EXPECT_EQ(seen, expected);
    }
    for (const Member &member : members)
        member.process->run(u"call-hangup"_qs);
}

TEST_F(CallsTest, ACallerWhoHangsUpFirstCancelsAndACalleeWhoDeclinesEndsTheCallersPage)
{
    auto alice = start(kAlice);
    auto bob = start(kBob);

    alice->run(QStringLiteral("call-start %1 0").arg(kAliceBobChat));
    alice->run(u"call-hangup"_qs);
    const QList<QJsonObject> logs = callLogs(kAliceBobChat);
    ASSERT_EQ(logs.size(), 1);
    EXPECT_EQ(logs[0].value(u"e"_qs).toString(), u"cancel"_qs);
    EXPECT_EQ(logs[0].value(u"s"_qs).toInt(), 0);
    EXPECT_EQ(logs[0].value(u"m"_qs).toString(), u"voice"_qs);

    // Bob's client finished that call: the next one is offered anew.
    const QString callId = valueOf(alice->run(QStringLiteral("call-start %1 0").arg(kAliceBobChat)), u"call"_qs);
    EXPECT_EQ(valueOf(bob->run(u"call-decline "_qs + callId), u"call"_qs), callId);
    alice->run(u"call-ended"_qs);
    EXPECT_EQ(callLogs(kAliceBobChat).size(), 1); // the caller's page that the other side ended writes none
    EXPECT_EQ(signalKinds().count(u"bye"_qs), 1);
}

TEST_F(CallsTest, AVoiceCallStartedFromAlicesChatRingsBobAndEndsOnBothSides)
{
    auto alice = start(kAlice);
    auto bob = start(kBob);
    alice->run(QStringLiteral("open /im/chat/%1").arg(kAliceBobChat));
    alice->run(u"click imChatAttachButton"_qs);
    alice->run(u"click imAttachCell:语音通话"_qs);
    const QString callId = valueOf(alice->run(u"call-opened"_qs), u"call"_qs);
    ASSERT_TRUE(callId.startsWith(u"rtc_"));
    // Bob's client is offered the call through its event socket and takes it.
    EXPECT_EQ(valueOf(bob->run(u"call-accept "_qs + callId), u"call"_qs), callId);

    QList<QJsonObject> invites;
    QList<QByteArray> inviteBodies;
    for (const RecordedRequest &request : velmora::testing::waitFor(service->requests())) {
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        if (request.path == u"/im/calls/signal" && body.value(u"kind"_qs) == u"invite"_qs) {
            invites.append(body);
            inviteBodies.append(request.body);
        }
    }
    ASSERT_EQ(invites.size(), 1);
    EXPECT_EQ(invites[0].value(u"call_id"_qs).toString(), callId);
    EXPECT_FALSE(invites[0].contains(u"target_user_id"_qs));
    EXPECT_EQ(invites[0].value(u"payload"_qs).toObject(),
              (QJsonObject{{u"sfu"_qs, true}, {u"is_video"_qs, false}, {u"is_group"_qs, false}}));
    EXPECT_TRUE(inviteBodies.front().contains(R"("payload":{"sfu":true,"is_video":false,"is_group":false})"))
        << inviteBodies.front().toStdString();

    alice->run(u"call-hangup"_qs);
    bob->run(u"call-ended"_qs);
}

} // namespace
