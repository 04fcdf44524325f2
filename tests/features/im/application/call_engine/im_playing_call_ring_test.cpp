// The ringer against a scripted audio player, fed by the realtime dispatcher as the application feeds it,
// with the test service behind the automatic decline (the "decline" signal and the "timeout" call log).

#include "features/im/application/call_engine/im_playing_call_ring.h"

#include "rtc_call_test_suite.h"

#include "core/platform/platform_providers.h"
#include "features/im/application/fake_audio_playback.h"
#include "features/im/application/realtime/im_event_dispatcher.h"
#include "features/im/incoming_call/im_incoming_call.h"

using namespace velmora;
using namespace velmora::testing;
using namespace std::chrono_literals;

namespace {

const QString kCallId = QStringLiteral("rtc_1700000000000777");

// Signals go in through the dispatcher, and the ring reacts by calling the scripted player, whose
// calls the tests read back. Nothing plays in real time: a test ends a play with audio.complete()
// or moves the manual clock.
class ImPlayingCallRingTest : public RtcCallSuite
{
protected:
    void SetUp() override
    {
        RtcCallSuite::SetUp();
        // The player and the ring are put in place before any signal is dispatched, so that the
        // first invite already finds them. The fixture keeps the ring under its concrete type as
        // well, to call start() and stop() on it.
        container().overrideWith(platform::audioPlaybackPluginProvider,
                                 state::Provider<platform::AudioPlaybackPlugin *>([this](state::Ref) { return &audio; }));
        ring = std::make_shared<im::ImPlayingCallRing>();
        container().set(im::imIncomingCallRingProvider, std::shared_ptr<im::ImIncomingCallRing>(ring));
    }

    // The ring is stopped and its queued work run off while the container and the player still
    // exist; only then does the base class take its part down.
    void TearDown() override
    {
        velmora::testing::waitFor(ring->stop());
        EXPECT_TRUE(runQueuedTurns());
        RtcCallSuite::TearDown();
    }

    // Bob's call signal as the service forwards it to Alice.
    void dispatchSignal(const QString &kind, const QString &callId = kCallId)
    {
        // Sent by Bob, since the dispatcher refuses a signal that comes from the signed-in user.
        QJsonObject data{{"kind", kind}, {"call_id", callId}, {"from_user_id", kBob.id},
                         {"conversation_id", kAliceBobChat}};
        if (kind == u"invite")
            data.insert("payload", QJsonObject{{"sfu", true}, {"is_video", true}});
        im::imDispatchRealtimeEvent(container(), QJsonObject{{"event", "call_signal"}, {"data", data}}, life);
    }

    // Counts the entries that name the sound, whichever player they belong to: "play 1
    // wav/call.wav" and "play 2 wav/call.wav" make 2. A play that fails is counted too.
    int plays() const { return int(audio.calls.filter(u"wav/call.wav"_qs).size()); }

    // Waits until the sound has been asked for `count` times in all.
    void waitForPlays(int count) { ASSERT_TRUE(eventually([&] { return plays() == count; })) << plays(); }

    // Reads what reached the service, so it shows requests that were really sent and in the order
    // they were recorded.
    QList<QJsonObject> signalsOfKind(const QString &kind)
    {
        QList<QJsonObject> found;
        for (const RecordedRequest &request : requestsTo(QStringLiteral("/im/calls/signal"), "POST")) {
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            if (body.value(u"kind"_qs).toString() == kind)
                found.append(body);
        }
        return found;
    }

    std::optional<im::ImIncomingInvite> offered() { return container().read(im::imIncomingCallProvider); }

    FakeAudioPlayback audio;
    std::shared_ptr<im::ImPlayingCallRing> ring;
    std::shared_ptr<int> life = std::make_shared<int>(0);
};

TEST_F(ImPlayingCallRingTest, FourUnansweredPlaysDeclineWriteTheTimeoutLogAndTakeTheInviteAway)
{
    dispatchSignal(u"invite"_qs);
    waitForPlays(1);
    // The same invite again while it rings: nothing starts over.
    dispatchSignal(u"invite"_qs);
    // Starting the ring directly for the call that is already ringing must change nothing either:
    // still one player and one play.
    ring->start(kCallId, container(), kAliceBobChat);
    ASSERT_TRUE(runQueuedTurns());
    EXPECT_EQ(audio.playersCreated, 1);
    EXPECT_EQ(plays(), 1);

    // The invite began play 1, so completing plays 1 to 3 starts plays 2 to 4, with no decline
    // yet. The completion after the loop ends the fourth play, and that one declines.
    for (int play = 1; play <= 3; ++play) {
        ASSERT_TRUE(audio.complete(1));
        waitForPlays(play + 1);
        EXPECT_TRUE(signalsOfKind(u"decline"_qs).isEmpty());
    }
    ASSERT_TRUE(audio.complete(1));
    ASSERT_TRUE(eventually([&] { return !offered(); }));
    const QList<QJsonObject> declines = signalsOfKind(u"decline"_qs);
    ASSERT_EQ(declines.size(), 1);
    EXPECT_EQ(declines[0].value(u"call_id"_qs).toString(), kCallId);
    EXPECT_FALSE(declines[0].contains(u"target_user_id"_qs));
    ASSERT_TRUE(eventually([&] { return callLogs().size() == 1; }));
    EXPECT_EQ(callLogs()[0].value(u"e"_qs).toString(), u"timeout"_qs);
    EXPECT_EQ(callLogs()[0].value(u"m"_qs).toString(), u"video"_qs);
    EXPECT_EQ(plays(), 4);
    ASSERT_TRUE(eventually([&] { return audio.calls.contains(u"dispose 1"_qs); }));

    // The call is finished: a late invite neither shows nor rings.
    dispatchSignal(u"invite"_qs);
    // Also asked directly, so the finished call is refused by the ring itself and not only by the
    // dispatcher.
    ring->start(kCallId, container(), kAliceBobChat);
    ASSERT_TRUE(runQueuedTurns());
    EXPECT_FALSE(offered());
    EXPECT_EQ(audio.playersCreated, 1);
}

TEST_F(ImPlayingCallRingTest, APlayerThatNeverCompletesMovesOnAfterNinetySeconds)
{
    dispatchSignal(u"invite"_qs);
    waitForPlays(1);
    // One second short of the limit nothing may happen; the next second makes 90 and starts play 2
    // although play 1 never reported its end.
    clock.advance(89s);
    ASSERT_TRUE(runQueuedTurns());
    EXPECT_EQ(plays(), 1);
    clock.advance(1s);
    waitForPlays(2);
}

TEST_F(ImPlayingCallRingTest, TheCallersByeDuringTheThirdPlayStopsAtOnceWithoutACallLog)
{
    dispatchSignal(u"invite"_qs);
    waitForPlays(1);
    ASSERT_TRUE(audio.complete(1));
    waitForPlays(2);
    ASSERT_TRUE(audio.complete(1));
    waitForPlays(3);

    dispatchSignal(u"bye"_qs);
    // Checked without waiting: the bye takes the invite away during the dispatch itself, while
    // stopping the player may need further turns.
    EXPECT_FALSE(offered());
    ASSERT_TRUE(eventually([&] { return audio.calls.contains(u"stop 1"_qs) && audio.calls.contains(u"dispose 1"_qs); }));
    // Longer than four plays of 90 seconds, which make 6 minutes, so a timer left over from the
    // ring would have run out by now.
    clock.advance(10min);
    ASSERT_TRUE(runQueuedTurns());
    afterEarlierRequests(); // a decline or a call log would have been logged by now
    EXPECT_EQ(plays(), 3);
    EXPECT_TRUE(signalsOfKind(u"decline"_qs).isEmpty());
    EXPECT_TRUE(callLogs().isEmpty());
}

TEST_F(ImPlayingCallRingTest, AnotherCallStopsTheFirstRingAndRingsOnItsOwnPlayer)
{
    dispatchSignal(u"invite"_qs);
    waitForPlays(1);
    dispatchSignal(u"invite"_qs, u"rtc_other"_qs);
    // The two players overlap for a moment, so the second play and the disposal of the first
    // player are waited for separately, in no fixed order.
    ASSERT_TRUE(eventually([&] { return audio.playersCreated == 2 && plays() == 2; }));
    ASSERT_TRUE(eventually([&] { return audio.calls.contains(u"dispose 1"_qs); }));
    EXPECT_TRUE(audio.calls.contains(u"stop 1"_qs));
    EXPECT_TRUE(audio.calls.contains(u"play 2 wav/call.wav"_qs));
    EXPECT_FALSE(audio.calls.contains(u"stop 2"_qs));
    EXPECT_EQ(offered()->callId, u"rtc_other"_qs);
    // The first call was replaced, neither declined nor logged.
    EXPECT_TRUE(signalsOfKind(u"decline"_qs).isEmpty());
}

TEST_F(ImPlayingCallRingTest, ASoundThatCannotPlayEndsTheRingAndLeavesTheInvite)
{
    // Set before the invite, because the dispatch may start the play at once.
    audio.failNextPlay = true;
    dispatchSignal(u"invite"_qs);
    ASSERT_TRUE(eventually([&] { return audio.calls.contains(u"dispose 1"_qs); }));
    clock.advance(10min);
    ASSERT_TRUE(runQueuedTurns());
    afterEarlierRequests(); // a decline or a call log would have been logged by now
    // The failed attempt is the one play counted: it is not tried again. The invite stays, so the
    // call can still be answered without a sound.
    EXPECT_EQ(plays(), 1);
    ASSERT_TRUE(offered());
    EXPECT_TRUE(signalsOfKind(u"decline"_qs).isEmpty());
}

} // namespace
