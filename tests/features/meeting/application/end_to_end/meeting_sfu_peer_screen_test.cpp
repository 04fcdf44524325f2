// Screen sharing through the test service's SFU under a private X server: the shared screen replaces the
// reserved video slot without an offer, the other member decodes it, and the sharer's preview is the screen.

#include "meeting_media_suite.h"

using namespace Qt::StringLiterals;
using namespace velmora::testing::meeting_media;

namespace {

class MeetingSfuPeerScreenTest : public MeetingMediaSuite
{
};

TEST_F(MeetingSfuPeerScreenTest, ASharedScreenReachesTheOtherMemberWithoutAnOffer)
{
    Member &alice = join(vt::kAlice, true, false);
    Member &bob = join(vt::kBob, true, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bob.hearsAudioOf(vt::kAlice) && receives(alice, vt::kBob, 5); },
                                kMediaTimeoutMs));
    const int offers = offersFrom(vt::kAlice);
    int changes = 0;
    vt::waitFor(alice.peer->startDisplayCapture([&] { ++changes; }, std::nullopt), std::chrono::seconds(20));
    EXPECT_EQ(changes, 1);
    ASSERT_TRUE(alice.peer->localPreviewStream());
    EXPECT_NE(alice.peer->localPreviewStream()->id(), QString()) << "the preview is the screen capture";
    EXPECT_EQ(alice.peer->localPreviewStream()->audioTracks().size(), 0u);
    ASSERT_EQ(alice.peer->localPreviewStream()->videoTracks().size(), 1u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bob.framesOf(vt::kAlice) >= 10; }, kMediaTimeoutMs))
        << bob.framesOf(vt::kAlice) << " frames of the screen";
    EXPECT_EQ(offersFrom(vt::kAlice), offers) << "the screen took the reserved slot without an offer";

    // Sharing ends without the camera: the slot sends nothing and the preview has no video.
    vt::waitFor(alice.peer->stopDisplayCapture(false, [&] { ++changes; }, true));
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(alice.peer->localPreviewStream()->videoTracks().size(), 0u);
}

} // namespace
