// Two members of a meeting in two processes: Alice's peer in this one, Bob's in a client process of his
// own (tests/support/chat_client), both on the WebRTC plug-in's synthetic devices through the test
// service's SFU; each receives the other's audio and video.

#include "meeting_media_suite.h"

#include "support/chat_client/chat_client_process.h"

#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace velmora::testing::meeting_media;

namespace {

class MeetingSfuPeerTwoProcessTest : public MeetingMediaSuite
{
};

TEST_F(MeetingSfuPeerTwoProcessTest, MembersInTwoProcessesReceiveEachOthersAudioAndVideo)
{
    QTemporaryDir profile;
    vt::ChatClientProcessOptions options;
    options.profileDir = profile.path();
    options.serviceUrl = service->baseUrl();
    options.user = QString::fromLatin1(vt::kBob.userName);
    options.password = QString::fromLatin1(vt::kBob.password);
    // A client that crashes, fails or leaves a sanitizer report fails the test.
    options.reportProblem = [](const std::string &problem) { ADD_FAILURE() << problem; };
    vt::ChatClientProcess bob(options);
    bob.start();
    bob.run(u"meeting-join %1 %2 1 1"_s.arg(vt::kProductGroup).arg(QLatin1StringView(kCallId)),
            std::chrono::seconds(30));

    Member &alice = join(vt::kAlice, true, true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return receives(alice, vt::kBob, 10); }, kMediaTimeoutMs))
        << alice.framesOf(vt::kBob) << " frames of Bob";
    // Alice's peer needs this process's event loop while Bob's process waits for her media.
    bob.post(u"meeting-media %1 10"_s.arg(vt::kAlice.id));
    EXPECT_TRUE(QTest::qWaitFor([&] { return bob.completedCount() == 2; }, kMediaTimeoutMs + 5000));
    const QStringList media = bob.finish(std::chrono::seconds(1));
    EXPECT_EQ(media.value(0).section(u' ', 0, 0), u"frames"_s);
    EXPECT_GE(media.value(0).section(u' ', 1).toInt(), 10) << "frames of Alice in Bob's process";
    bob.run(u"meeting-leave"_s);
}

} // namespace
