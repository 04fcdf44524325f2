// Two members of a meeting in two processes: Alice's peer in this one, Bob's in a client process of his
// own (tests/support/chat_client), both on the WebRTC plug-in's synthetic devices through the test
// service's SFU; each receives the other's audio and video, and Bob hears no click when Alice mutes.

#include "meeting_media_suite.h"

#include "support/chat_client/chat_client_process.h"
#include "support/chat_client/loudness_around_mute.h"

#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace velmora::testing::meeting_media;

namespace {

class MeetingSfuPeerTwoProcessTest : public MeetingMediaSuite
{
protected:
    // Bob's client process, joined to the meeting's call with his microphone and camera as given.
    std::unique_ptr<vt::ChatClientProcess> joinBob(bool micOn, bool camOn)
    {
        vt::ChatClientProcessOptions options;
        options.profileDir = m_bobsProfile.path();
        options.serviceUrl = service->baseUrl();
        options.user = QString::fromLatin1(vt::kBob.userName);
        options.password = QString::fromLatin1(vt::kBob.password);
        // A client that crashes, fails or leaves a sanitizer report fails the test.
        options.reportProblem = [](const std::string &problem) { ADD_FAILURE() << problem; };
        auto bob = std::make_unique<vt::ChatClientProcess>(options);
        bob->start();
        bob->run(u"meeting-join %1 %2 %3 %4"_s.arg(vt::kProductGroup)
                     .arg(QLatin1StringView(kCallId))
                     .arg(micOn ? 1 : 0)
                     .arg(camOn ? 1 : 0),
                 std::chrono::seconds(30));
        return bob;
    }

    // Bob's process has decoded frames of Alice's video and has her audio in its mix. Alice's peer needs
    // this process's event loop while Bob's process waits for her media.
    static void expectBobReceives(vt::ChatClientProcess &bob, const vt::SeedUser &alice)
    {
        bob.post(u"meeting-media %1 10"_s.arg(alice.id));
        EXPECT_TRUE(QTest::qWaitFor([&] { return bob.completedCount() == 2; }, kMediaTimeoutMs + 5000));
        const QStringList media = bob.finish(std::chrono::seconds(1));
        EXPECT_EQ(media.value(0).section(u' ', 0, 0), u"frames"_s);
        EXPECT_GE(media.value(0).section(u' ', 1).toInt(), 10) << "frames of Alice in Bob's process";
    }

private:
    QTemporaryDir m_bobsProfile;
};

TEST_F(MeetingSfuPeerTwoProcessTest, MembersInTwoProcessesReceiveEachOthersAudioAndVideo)
{
    const auto bob = joinBob(true, true);
    Member &alice = join(vt::kAlice, true, true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return receives(alice, vt::kBob, 10); }, kMediaTimeoutMs))
        << alice.framesOf(vt::kBob) << " frames of Bob";
    expectBobReceives(*bob, vt::kAlice);
    bob->run(u"meeting-leave"_s);
}

// Alice's microphone carries the tone, which her audio processing turns down (to a third of it, or to a
// murmur once it has adapted). When she turns it off, what Bob's speaker plays from then on is no louder
// than what it played of her before: her client sends no burst of unprocessed microphone sound as the mute
// begins. Such a burst plays as a frame of 8,000 to 13,000 (root mean square) against at most about 4,000.
TEST_F(MeetingSfuPeerTwoProcessTest, AMuteSendsNothingLouderThanTheSoundBeforeIt)
{
    const auto bob = joinBob(false, false);
    Member &alice = join(vt::kAlice, true, true);
    expectBobReceives(*bob, vt::kAlice);
    QTest::qWait(1500); // a second and more of her sound at his speaker

    vt::expectNoClickAfterMute(
        vt::loudnessAroundMute(*bob, [&] { vt::waitFor(alice.peer->setLocalMicEnabled(false)); }));
    bob->run(u"meeting-leave"_s);
}

} // namespace
