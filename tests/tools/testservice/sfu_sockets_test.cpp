// What the SFU carries over between a session's sockets, against peers on GStreamer's webrtcbin: the record of
// what each socket received, what it says again on a new socket (members who left and are not back, its offer
// that died unread with the old socket), and how long it waits for a member whose socket closed: for the grace
// while her media still come, 8 s once they stopped too, and never for the time the service itself stood still.

#include "sfu_test_fixture.h"
#include "support/hung_process.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
namespace vt = velmora::testing;
using vt::kMediaTimeoutMs;
using vt::streamOf;
using vt::WebRtcTestPeer;

namespace {

class SfuSocketsTest : public vt::SfuTestBase
{
protected:
    QJsonObject control(const QString &what, const QJsonObject &body = {})
    {
        return vt::waitFor(service->sfuControl(what, body));
    }
    QJsonObject sessionOf(const vt::SeedUser &user)
    {
        for (const QJsonObject &session : sessions()) {
            if (session.value("user_id").toInteger() == user.id)
                return session;
        }
        return {};
    }
    static int peerLeftOf(const WebRtcTestPeer &peer, const vt::SeedUser &member)
    {
        int count = 0;
        for (const QJsonObject &frame : peer.framesOfType(u"peer_left"_s))
            count += frame.value("user_id").toInteger() == member.id;
        return count;
    }
    // The member's video keeps coming to `peer`.
    static bool videoMoves(const WebRtcTestPeer &peer, const vt::SeedUser &member)
    {
        const int before = peer.packets(streamOf(member), u"video"_s);
        return vt::waitUntil([&] { return peer.packets(streamOf(member), u"video"_s) > before + 15; }, kMediaTimeoutMs);
    }
};

TEST_F(SfuSocketsTest, EverySocketsFramesAreRecordedInTheOrderTheyCame)
{
    auto alice = join(vt::kAlice, vt::kAliceBobChat);
    auto bob = join(vt::kBob, vt::kAliceBobChat);
    ASSERT_TRUE(vt::waitUntil([&] { return receives(*alice, vt::kBob) && receives(*bob, vt::kAlice); }, kMediaTimeoutMs));
    alice->reattach();
    ASSERT_TRUE(vt::waitUntil([&] { return alice->answersApplied() == 2; }, kMediaTimeoutMs));
    alice->leave();
    ASSERT_TRUE(vt::waitUntil([&] { return sessionOf(vt::kAlice).isEmpty(); }));

    struct Expected
    {
        qint64 userId;
        int attach;
        bool open;
    };
    const Expected expected[] = {{vt::kAlice.id, 1, false}, {vt::kBob.id, 1, true}, {vt::kAlice.id, 2, false}};
    const QList<QJsonObject> sockets = vt::waitFor(service->sfuSockets());
    ASSERT_EQ(sockets.size(), std::size(expected));
    for (qsizetype i = 0; i < sockets.size(); ++i) {
        SCOPED_TRACE(i);
        const QJsonObject &socket = sockets.at(i);
        EXPECT_EQ(socket.value("user_id").toInteger(), expected[i].userId);
        EXPECT_EQ(socket.value("room").toString(), u"%1:call-1"_s.arg(vt::kAliceBobChat));
        EXPECT_EQ(socket.value("attach").toInt(), expected[i].attach);
        EXPECT_EQ(socket.value("open").toBool(), expected[i].open);
        const QStringList frames = socket.value("frames").toVariant().toStringList();
        ASSERT_FALSE(frames.isEmpty());
        EXPECT_EQ(frames.first(), u"offer"_s) << frames.join(u' ').toStdString();
        EXPECT_EQ(socket.value("frame_count").toInt(), frames.size());
        // A first socket's candidates follow (the peer restarts no ICE on a later one).
        if (expected[i].attach == 1)
            EXPECT_TRUE(frames.contains(u"candidate"_s)) << frames.join(u' ').toStdString();
    }
    // Both of alice's sockets belong to one session, and her "bye" closed the last.
    EXPECT_EQ(sockets.at(0).value("session"), sockets.at(2).value("session"));
    EXPECT_NE(sockets.at(0).value("session"), sockets.at(1).value("session"));
    EXPECT_EQ(sockets.at(2).value("frames").toArray().last().toString(), u"bye"_s);
}

// Carol's departure reaches alice, and again on each of alice's later sockets (the first one's copy may have
// died unread with it) as long as carol has no session in the room; once carol is back, it is not said again.
TEST_F(SfuSocketsTest, ADepartureIsSaidAgainOnEachNewSocketUntilTheMemberIsBack)
{
    auto alice = join(vt::kAlice, vt::kProductGroup);
    auto bob = join(vt::kBob, vt::kProductGroup);
    auto carol = join(vt::kCarol, vt::kProductGroup);
    ASSERT_TRUE(vt::waitUntil([&] { return receives(*alice, vt::kCarol) && receives(*bob, vt::kCarol); }, kMediaTimeoutMs));

    carol->leave();
    ASSERT_TRUE(vt::waitUntil([&] { return peerLeftOf(*alice, vt::kCarol) == 1 && peerLeftOf(*bob, vt::kCarol) == 1; }));
    alice->reattach();
    ASSERT_TRUE(vt::waitUntil([&] { return alice->answersApplied() == 2; }, kMediaTimeoutMs));
    EXPECT_EQ(peerLeftOf(*alice, vt::kCarol), 2);
    const QList<QJsonObject> left = alice->framesOfType(u"peer_left"_s);
    EXPECT_EQ(left.last().value("reason").toString(), u"bye"_s);
    EXPECT_EQ(peerLeftOf(*bob, vt::kCarol), 1) << "said again only on a new socket";

    carol = join(vt::kCarol, vt::kProductGroup);
    ASSERT_TRUE(vt::waitUntil([&] { return receives(*carol, vt::kAlice); }, kMediaTimeoutMs));
    alice->reattach();
    ASSERT_TRUE(vt::waitUntil([&] { return alice->answersApplied() == 3; }, kMediaTimeoutMs));
    EXPECT_EQ(peerLeftOf(*alice, vt::kCarol), 2) << "carol is back";
    EXPECT_TRUE(videoMoves(*alice, vt::kCarol));
}

// An offer of the SFU that alice never read (her socket was going) comes again, with its revision, on her next
// socket, where it crosses her own offer: both are applied, and the negotiation goes on afterwards. Had it not
// come again, the SFU would take her answer to its next offer for the answer to the lost one, and wait for ever.
TEST_F(SfuSocketsTest, AnOfferThatDiedUnreadWithItsSocketComesAgainOnTheNext)
{
    auto alice = join(vt::kAlice, vt::kAliceBobChat);
    auto bob = join(vt::kBob, vt::kAliceBobChat);
    ASSERT_TRUE(vt::waitUntil([&] { return receives(*alice, vt::kBob) && receives(*bob, vt::kAlice); }, kMediaTimeoutMs));
    ASSERT_TRUE(vt::waitUntil([&] { return !sessionOf(vt::kAlice).value("awaiting_answer").toBool(); }));

    alice->stopReading();
    control(u"renegotiate"_s, {{"user_id", vt::kAlice.id}});
    ASSERT_TRUE(vt::waitUntil([&] { return sessionOf(vt::kAlice).value("awaiting_answer").toBool(); }));
    const qint64 revision = sessionOf(vt::kAlice).value("sdp_rev").toInteger();
    const qsizetype framesBefore = alice->frames().size();

    alice->reattach();
    ASSERT_TRUE(vt::waitUntil([&] { return alice->answersApplied() == 2; }, kMediaTimeoutMs));
    ASSERT_TRUE(vt::waitUntil([&] { return !sessionOf(vt::kAlice).value("awaiting_answer").toBool(); }, kMediaTimeoutMs));
    QList<qint64> offered;
    for (const QString &text : alice->frames().mid(framesBefore)) {
        const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
        if (frame.value("type") == u"offer"_s)
            offered.append(frame.value("sdp_rev").toInteger());
    }
    ASSERT_FALSE(offered.isEmpty());
    EXPECT_EQ(offered.first(), revision);

    const int offersApplied = alice->offersApplied();
    control(u"renegotiate"_s, {{"user_id", vt::kAlice.id}});
    ASSERT_TRUE(vt::waitUntil([&] { return alice->offersApplied() > offersApplied; }, kMediaTimeoutMs));
    EXPECT_TRUE(vt::waitUntil([&] { return !sessionOf(vt::kAlice).value("awaiting_answer").toBool(); }, kMediaTimeoutMs))
        << "the SFU took the answer to its next offer";
    EXPECT_TRUE(videoMoves(*alice, vt::kBob));
    EXPECT_TRUE(videoMoves(*bob, vt::kAlice));
}

// Alice's socket drops while her media go on: she is alive, and comes back after 10 s (longer than the 8 s after
// which a silent member is lost) without bob hearing of it. Then her process goes (socket and media at once, as
// after a kill): bob hears that she was lost 8 s later, long before the grace.
TEST_F(SfuSocketsTest, AMemberWhoseMediaStillComeIsWaitedForAndOneWhoseMediaStoppedIsLost)
{
    EXPECT_EQ(control(u"grace"_s).value("grace_ms").toInt(), 25000);
    auto alice = join(vt::kAlice, vt::kAliceBobChat);
    auto bob = join(vt::kBob, vt::kAliceBobChat);
    ASSERT_TRUE(vt::waitUntil([&] { return receives(*alice, vt::kBob) && receives(*bob, vt::kAlice); }, kMediaTimeoutMs));

    ASSERT_EQ(control(u"drop"_s, {{"user_id", vt::kAlice.id}}).value("dropped").toInt(), 1);
    ASSERT_TRUE(vt::waitUntil([&] { return alice->closed(); }));
    vt::waitUntil([] { return false; }, 10'000);
    alice->reattach();
    ASSERT_TRUE(vt::waitUntil([&] { return alice->answersApplied() == 2; }, kMediaTimeoutMs)) << "her session is gone";
    EXPECT_TRUE(videoMoves(*bob, vt::kAlice));
    EXPECT_EQ(peerLeftOf(*bob, vt::kAlice), 0);

    const auto gone = std::chrono::steady_clock::now();
    alice.reset();
    ASSERT_TRUE(vt::waitUntil([&] { return peerLeftOf(*bob, vt::kAlice) == 1; }, 20'000));
    const auto after = std::chrono::steady_clock::now() - gone;
    EXPECT_GE(after, 7500ms);
    EXPECT_LE(after, 12s);
    EXPECT_EQ(bob->framesOfType(u"peer_left"_s).last().value("reason").toString(), u"lost"_s);
}

// The service stops (SIGSTOP) right after alice's socket dropped, for longer than her grace: when it resumes, the
// time it stood counts for nothing, and alice's socket finds her session.
TEST_F(SfuSocketsTest, AServiceStoppedRightAfterASocketDroppedCountsNoneOfItsStandstill)
{
    constexpr int kGraceMs = 1500;
    control(u"grace"_s, {{"grace_ms", kGraceMs}});
    auto alice = join(vt::kAlice, vt::kAliceBobChat);
    auto bob = join(vt::kBob, vt::kAliceBobChat);
    ASSERT_TRUE(vt::waitUntil([&] { return receives(*alice, vt::kBob) && receives(*bob, vt::kAlice); }, kMediaTimeoutMs));

    ASSERT_EQ(control(u"drop"_s, {{"user_id", vt::kAlice.id}}).value("dropped").toInt(), 1);
    ASSERT_TRUE(vt::waitUntil([&] { return alice->closed(); }));
    {
        vt::HungProcess hung(service->processId());
        std::this_thread::sleep_for(std::chrono::milliseconds(3 * kGraceMs));
    }
    alice->reattach();
    ASSERT_TRUE(vt::waitUntil([&] { return alice->answersApplied() == 2; }, kMediaTimeoutMs)) << "her session is gone";
    EXPECT_EQ(alice->closeCode(), 0);
    EXPECT_TRUE(videoMoves(*bob, vt::kAlice));
    EXPECT_EQ(peerLeftOf(*bob, vt::kAlice), 0);
}

} // namespace
