// Meeting peers on the real WebRTC plug-in through the test service's SFU, in a network namespace of their
// own: a member who turns the microphone and then the camera on within a few milliseconds, while the SFU's
// offer of a newcomer's media crosses her own offer, reaches every other member with both, and receives
// the newcomer.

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

} // namespace
