// Meeting peers on the real WebRTC plug-in (synthetic camera and tone) through the test service's SFU, in
// a network namespace of their own: two members receive each other's audio and video; a camera turned on
// later reaches the other member without an offer; the meeting goes on through twenty socket drops; and a
// socket dropped before the first answer still connects.

#include "features/meeting/application/meeting_sfu_peer.h"

#include "core/log/log.h"
#include "core/webrtc/video_sink.h"
#include "plugins/webrtc/media_settings.h"
#include "plugins/webrtc/webrtc_engine.h"
#include "plugins/webrtc/webrtc_service.h"
#include "support/test_service_suite.h"
#include "support/wait_for.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <map>
#include <memory>

using namespace Qt::StringLiterals;
using namespace velmora;
namespace vt = velmora::testing;
namespace vw = velmora::webrtc;

namespace {

constexpr int kMediaTimeoutMs = 30'000;

class FrameCounter : public vw::VideoSink
{
public:
    void onFrame(const QImage &) override { ++frames; }
    std::atomic<int> frames{0};
};

// One member: its peer, and the frames decoded of each remote member's video.
struct Member
{
    vt::SeedUser user;
    std::shared_ptr<meeting::MeetingSfuPeer> peer;
    std::map<qint64, std::shared_ptr<FrameCounter>> counters;
    std::map<qint64, vw::MediaStreamTrackPtr> watched;

    // Counts the frames of every remote video track that arrived (called whenever the peer changed).
    void watch()
    {
        const auto streams = peer->remoteStreamsByUserId();
        for (auto it = streams.begin(); it != streams.end(); ++it) {
            const auto videoTracks = it.value()->videoTracks();
            if (videoTracks.empty() || watched[it.key()] == videoTracks.front())
                continue;
            auto &counter = counters[it.key()];
            if (!counter)
                counter = std::make_shared<FrameCounter>();
            videoTracks.front()->addVideoSink(counter);
            watched[it.key()] = videoTracks.front();
        }
    }

    int framesOf(const vt::SeedUser &other) const
    {
        const auto it = counters.find(other.id);
        return it == counters.end() ? 0 : it->second->frames.load();
    }

    bool hearsAudioOf(const vt::SeedUser &other) const
    {
        const auto streams = peer->remoteStreamsByUserId();
        const auto mix = peer->remoteMixStream();
        if (!streams.contains(other.id) || !mix)
            return false;
        for (const auto &track : streams.value(other.id)->audioTracks()) {
            for (const auto &mixed : mix->audioTracks()) {
                if (mixed == track && !track->ended())
                    return true;
            }
        }
        return false;
    }

    ~Member()
    {
        for (auto &[id, track] : watched) {
            if (track)
                track->removeVideoSink(counters[id]);
        }
    }
};

class MeetingSfuPeerMediaTest : public vt::TestServiceSuite
{
protected:
    void TearDown() override
    {
        for (auto &member : members) {
            if (member->peer)
                vt::waitFor(member->peer->dispose());
        }
        members.clear();
        QTest::qWait(50);
    }

    im::ImSfuSession sessionFor(const vt::SeedUser &user)
    {
        const QString access = vt::waitFor(
            service->login(QString::fromLatin1(user.userName), QString::fromLatin1(user.password)));
        return im::ImSfuSession::fromJson(vt::waitFor(service->sfuSession(access, vt::kProductGroup, u"meet-1"_s)));
    }

    Member &join(const vt::SeedUser &user, bool micOn, bool camOn)
    {
        auto member = std::make_unique<Member>();
        member->user = user;
        member->peer = meeting::MeetingSfuPeer::create(&webRtc, vw::openImSfuWebSocket, sessionFor(user));
        meeting::MeetingSfuConnectOptions options;
        options.micOn = micOn;
        options.camOn = camOn;
        options.wantVideo = true;
        options.localUserId = user.id;
        Member *raw = member.get();
        options.onChanged = [raw] { raw->watch(); };
        vt::waitFor(member->peer->connect(std::move(options)), std::chrono::seconds(25));
        members.push_back(std::move(member));
        return *raw;
    }

    static bool receives(const Member &at, const vt::SeedUser &from, int frames)
    {
        return at.framesOf(from) >= frames && at.hearsAudioOf(from);
    }

    QJsonObject sfuSessionOf(const vt::SeedUser &user)
    {
        for (const QJsonObject &session : vt::waitFor(service->sfuSessions())) {
            if (session.value(u"user_id"_s).toInteger() == user.id)
                return session;
        }
        return {};
    }

    int offersFrom(const vt::SeedUser &user)
    {
        return sfuSessionOf(user).value(u"received"_s).toObject().value(u"offer"_s).toInt();
    }

    velmora::plugins::WebRtcService webRtc{nullptr, [] {
        return std::make_shared<velmora::plugins::WebRtcEngine>(velmora::plugins::MediaSettings::synthetic());
    }};
    std::vector<std::unique_ptr<Member>> members;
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
    vt::waitFor(service->setSfuFaults({{u"withhold_answers"_s, true}}));
    Member &alice = join(vt::kAlice, true, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return offersFrom(vt::kAlice) == 1; }, 10000));
    vt::waitFor(service->setSfuFaults({{u"withhold_answers"_s, false}}));
    vt::waitFor(service->sfuControl(u"drop"_s, {{u"user_id"_s, vt::kAlice.id}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return receives(alice, vt::kBob, 10) && receives(bob, vt::kAlice, 10); },
                                kMediaTimeoutMs))
        << "alice: " << alice.framesOf(vt::kBob) << " frames, bob: " << bob.framesOf(vt::kAlice) << " frames";
    EXPECT_TRUE(alice.peer->remoteDescriptionSet());
    EXPECT_EQ(offersFrom(vt::kAlice), 2) << "the first offer went out again on the new socket";
}

} // namespace
