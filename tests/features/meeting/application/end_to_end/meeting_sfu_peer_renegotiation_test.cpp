// Meeting peers on the real WebRTC plug-in through the test service's SFU, in a network namespace of their
// own: a member who turns the microphone and then the camera on within a few milliseconds, while the SFU's
// offer of a newcomer's media crosses her own offer, reaches every other member with both, and receives
// the newcomer; a member who joined with both off and turns them on is heard and seen, and still receives a
// newcomer after.

#include "meeting_media_suite.h"

using namespace Qt::StringLiterals;
using namespace velmora::testing::meeting_media;

namespace {

class MeetingSfuPeerRenegotiationTest : public MeetingMediaSuite
{
};

TEST_F(MeetingSfuPeerRenegotiationTest, MicrophoneThenCameraOnWhileTheSfuOffersANewcomerReachEveryone)
{
    Member &bob = join(vt::kBob, true, true);
    // Alice's camera is captured and off; her microphone never was: turning it on adds a section.
    Member &alice = join(vt::kAlice, false, true);
    vt::waitFor(alice.peer->setLocalCamEnabled(false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return receives(alice, vt::kBob, 5); }, kMediaTimeoutMs));
    const int offers = offersFrom(vt::kAlice);
    // Carol's arrival makes the SFU offer her media to Alice while Alice's own offer goes out.
    Member &carol = join(vt::kCarol, true, true);
    auto mic = alice.peer->setLocalMicEnabled(true);
    auto cam = alice.peer->setLocalCamEnabled(true);
    vt::waitFor(std::move(mic));
    vt::waitFor(std::move(cam));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return receives(carol, vt::kAlice, 10) && receives(bob, vt::kAlice, 10) && receives(alice, vt::kCarol, 10);
        },
        kMediaTimeoutMs))
        << "carol: " << carol.framesOf(vt::kAlice) << " frames of alice, audio " << carol.hearsAudioOf(vt::kAlice)
        << "; bob: " << bob.framesOf(vt::kAlice) << " frames of alice, audio " << bob.hearsAudioOf(vt::kAlice)
        << "; alice: " << alice.framesOf(vt::kCarol) << " frames of carol, audio " << alice.hearsAudioOf(vt::kCarol);
    EXPECT_EQ(offersFrom(vt::kAlice), offers + 1) << "one offer for the microphone; the camera's slot needs none";
    EXPECT_EQ(sfuSessionOf(vt::kAlice).value(u"failed_frames"_s).toInt(), 0);
}

// Joining with both off leaves her a receive-only audio section, which turning the microphone on makes
// send-recv: a change of direction of a section already negotiated.
TEST_F(MeetingSfuPeerRenegotiationTest, MicrophoneThenCameraOnAfterJoiningReceiveOnlyReachTheOthers)
{
    Member &bob = join(vt::kBob, true, true);
    Member &alice = join(vt::kAlice, false, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return receives(alice, vt::kBob, 5); }, kMediaTimeoutMs));

    vt::waitFor(alice.peer->setLocalMicEnabled(true));
    // Her tone makes her the one speaking: her packets arrive.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return bob.hearsAudioOf(vt::kAlice) && bob.speaking.contains(vt::kAlice.id); }, kMediaTimeoutMs))
        << "audio " << bob.hearsAudioOf(vt::kAlice) << ", speaking " << bob.speaking.contains(vt::kAlice.id);
    vt::waitFor(alice.peer->setLocalCamEnabled(true));
    EXPECT_TRUE(QTest::qWaitFor([&] { return receives(bob, vt::kAlice, 10); }, kMediaTimeoutMs))
        << "bob: " << bob.framesOf(vt::kAlice) << " frames of alice, audio " << bob.hearsAudioOf(vt::kAlice);
    // The connection still negotiates: a newcomer's media reach her, and hers the newcomer.
    Member &carol = join(vt::kCarol, true, true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return receives(alice, vt::kCarol, 10) && receives(carol, vt::kAlice, 10); },
                                kMediaTimeoutMs))
        << "alice: " << alice.framesOf(vt::kCarol) << " frames of carol, audio " << alice.hearsAudioOf(vt::kCarol)
        << "; carol: " << carol.framesOf(vt::kAlice) << " frames of alice, audio " << carol.hearsAudioOf(vt::kAlice);
    EXPECT_EQ(sfuSessionOf(vt::kAlice).value(u"failed_frames"_s).toInt(), 0);
}

} // namespace
