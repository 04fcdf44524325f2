// Meeting peers on the real WebRTC plug-in (synthetic camera and tone) through the test service's SFU, in
// a network namespace of their own: two members receive each other's audio and video; a camera turned on
// later reaches the other member without an offer; the meeting goes on through twenty socket drops; and a
// socket dropped before the first answer still connects.

#include "meeting_media_suite.h"

using namespace Qt::StringLiterals;
using namespace velmora::testing::meeting_media;

namespace {

class MeetingSfuPeerMediaTest : public MeetingMediaSuite
{
};

TEST_F(MeetingSfuPeerMediaTest, TwoMembersReceiveEachOthersAudioAndVideo)
{
    Member &alice = join(vt::kAlice, true, true);
    Member &bob = join(vt::kBob, true, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return receives(alice, vt::kBob, 10) && receives(bob, vt::kAlice, 10); },
                                kMediaTimeoutMs))
        << "alice: " << alice.framesOf(vt::kBob) << " frames, bob: " << bob.framesOf(vt::kAlice) << " frames";
    EXPECT_EQ(alice.peer->remoteStreamsByUserId().keys(), QList<qint64>{vt::kBob.id});
    EXPECT_EQ(bob.peer->remoteStreamsByUserId().keys(), QList<qint64>{vt::kAlice.id});
    EXPECT_EQ(alice.peer->remoteMixStream()->id(), u"meeting_remote_mix"_s);
}

TEST_F(MeetingSfuPeerMediaTest, ACameraTurnedOnLaterReachesTheOtherMemberWithoutAnOffer)
{
    Member &alice = join(vt::kAlice, true, true);
    Member &bob = join(vt::kBob, true, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return alice.hearsAudioOf(vt::kBob) && receives(bob, vt::kAlice, 5); },
                                kMediaTimeoutMs));
    EXPECT_EQ(alice.framesOf(vt::kBob), 0);
    const int offers = offersFrom(vt::kBob);
    vt::waitFor(bob.peer->setLocalCamEnabled(true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return alice.framesOf(vt::kBob) >= 10; }, kMediaTimeoutMs));
    EXPECT_EQ(offersFrom(vt::kBob), offers) << "the reserved slot took the camera without an offer";
    ASSERT_TRUE(bob.peer->localPreviewStream());
    EXPECT_EQ(bob.peer->localPreviewStream()->videoTracks().size(), 1u);
}

// Each drop resets Alice's remote media; the reopened socket and the ICE restart bring Bob back.
TEST_F(MeetingSfuPeerMediaTest, TheMeetingGoesOnThroughTwentySocketDrops)
{
    Member &alice = join(vt::kAlice, true, true);
    Member &bob = join(vt::kBob, true, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return receives(alice, vt::kBob, 10) && receives(bob, vt::kAlice, 10); },
                                kMediaTimeoutMs));
    QElapsedTimer timer;
    timer.start();
    for (int drop = 1; drop <= 20; ++drop) {
        const int attachesBefore = sfuSessionOf(vt::kAlice).value(u"attaches"_s).toInt();
        const QJsonObject dropped = vt::waitFor(service->sfuControl(u"drop"_s, {{u"user_id"_s, vt::kAlice.id}}));
        ASSERT_EQ(dropped.value(u"dropped"_s).toInt(), 1) << "drop " << drop;
        ASSERT_TRUE(QTest::qWaitFor([&] { return alice.peer->remoteStreamsByUserId().isEmpty(); }, 5000))
            << "drop " << drop;
        const int framesBefore = alice.framesOf(vt::kBob);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return sfuSessionOf(vt::kAlice).value(u"attaches"_s).toInt() > attachesBefore
                       && alice.hearsAudioOf(vt::kBob) && alice.framesOf(vt::kBob) >= framesBefore + 5;
            },
            kMediaTimeoutMs))
            << "drop " << drop << ": " << alice.framesOf(vt::kBob) - framesBefore << " new frames";
        EXPECT_FALSE(alice.peer->signalingLost());
    }
    const int bobFrames = bob.framesOf(vt::kAlice);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bob.framesOf(vt::kAlice) >= bobFrames + 5; }, kMediaTimeoutMs));
    std::cout << "[ figures  ] 20 drops recovered in " << timer.elapsed() << " ms" << std::endl;
}

TEST_F(MeetingSfuPeerMediaTest, ASocketDroppedBeforeTheFirstAnswerStillConnects)
{
    Member &bob = join(vt::kBob, true, true);
    // connect() returns once the offer is sent: Bob's answer must be out before answers are withheld.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sfuSessionOf(vt::kBob).value(u"sdp_rev"_s).toInt() >= 1; }, 10000));
    vt::waitFor(service->setSfuFaults({{u"withhold_answers"_s, true}}));
    Member &alice = join(vt::kAlice, true, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return offersFrom(vt::kAlice) == 1; }, 10000));
    vt::waitFor(service->setSfuFaults({{u"withhold_answers"_s, false}}));
    vt::waitFor(service->sfuControl(u"drop"_s, {{u"user_id"_s, vt::kAlice.id}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return receives(alice, vt::kBob, 10) && receives(bob, vt::kAlice, 10); },
                                kMediaTimeoutMs))
        << "alice: " << alice.framesOf(vt::kBob) << " frames, bob: " << bob.framesOf(vt::kAlice) << " frames";
    // Media in both directions: Alice's answer was applied.
    EXPECT_EQ(offersFrom(vt::kAlice), 2) << "the first offer went out again on the new socket";
}

} // namespace
