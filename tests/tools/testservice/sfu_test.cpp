// The SFU of the test service against peers on GStreamer's webrtcbin: sessions by token, answers with
// increasing revisions, trickled candidates, the SFU's own offers as members come and go (stream ids
// "591u<user id>"), media forwarded to every other member, "bye", re-attaching with the same token, the
// grace of a member whose socket dropped, and a new session of the same user superseding her old one.

#include "sfu_test_fixture.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <chrono>

using namespace Qt::StringLiterals;
namespace vt = velmora::testing;
using vt::streamOf;
using vt::WebRtcTestPeer;
using vt::kMediaTimeoutMs;

namespace {

using SfuTest = vt::SfuTestBase;

TEST_F(SfuTest, AnUnknownTokenIsRefused)
{
    QJsonObject session = sessionFor(vt::kAlice, vt::kAliceBobChat, u"call-1"_s);
    session.insert("token", u"0123456789abcdef"_s);
    WebRtcTestPeer peer(u"stranger"_s);
    peer.connectTo(socketUrl(session));
    ASSERT_TRUE(vt::waitUntil([&] { return peer.closed(); }));
    EXPECT_EQ(peer.closeCode(), 4401);
    EXPECT_TRUE(peer.frames().isEmpty());
    for (const QJsonObject &issued : sessions())
        EXPECT_FALSE(issued.value("joined").toBool());
}

TEST_F(SfuTest, TwoMembersReceiveEachOthersAudioAndVideo)
{
    auto alice = join(vt::kAlice, vt::kAliceBobChat);
    auto bob = join(vt::kBob, vt::kAliceBobChat);
    ASSERT_TRUE(vt::waitUntil([&] { return receives(*alice, vt::kBob) && receives(*bob, vt::kAlice); },
                              kMediaTimeoutMs))
        << "alice got " << alice->receivedStreams().join(u',').toStdString() << ", bob got "
        << bob->receivedStreams().join(u',').toStdString() ;
    EXPECT_EQ(alice->receivedStreams(), QStringList{streamOf(vt::kBob)});
    EXPECT_EQ(bob->receivedStreams(), QStringList{streamOf(vt::kAlice)});

    // Every client offer was answered, and every description of the SFU counts up.
    for (WebRtcTestPeer *peer : {alice.get(), bob.get()}) {
        EXPECT_EQ(peer->answersApplied(), 1);
        EXPECT_GE(peer->offersApplied(), 1) << "the forwarded media came with an offer of the SFU";
        const QList<qint64> seen = revisions(*peer);
        for (qsizetype i = 1; i < seen.size(); ++i)
            EXPECT_LT(seen.at(i - 1), seen.at(i));
        // Candidates trickle with both of their media keys, on 127.0.0.1 only.
        const QList<QJsonObject> candidates = peer->framesOfType(u"candidate"_s);
        ASSERT_FALSE(candidates.isEmpty());
        for (const QJsonObject &candidate : candidates) {
            EXPECT_TRUE(candidate.value("sdpMid").isString());
            EXPECT_TRUE(candidate.value("sdpMLineIndex").isDouble());
            EXPECT_TRUE(candidate.value("candidate").toString().contains(u" 127.0.0.1 "_s))
                << candidate.value("candidate").toString().toStdString();
        }
    }
    EXPECT_TRUE(alice->lastRemoteSdp().contains(u"a=msid:"_s + streamOf(vt::kBob)));
}

TEST_F(SfuTest, AThirdMemberIsForwardedToBothAndReceivesBoth)
{
    // The stream ids come in the "a=ssrc:<ssrc> msid:" form this time.
    vt::waitFor(service->setSfuFaults(QJsonObject{{"msid_form", "ssrc"}}));
    auto alice = join(vt::kAlice, vt::kProductGroup);
    auto bob = join(vt::kBob, vt::kProductGroup);
    ASSERT_TRUE(vt::waitUntil([&] { return receives(*alice, vt::kBob) && receives(*bob, vt::kAlice); },
                              kMediaTimeoutMs));
    const int aliceOffers = alice->offersApplied();

    auto carol = join(vt::kCarol, vt::kProductGroup);
    ASSERT_TRUE(vt::waitUntil(
        [&] {
            return receives(*alice, vt::kCarol) && receives(*bob, vt::kCarol) && receives(*carol, vt::kAlice)
                && receives(*carol, vt::kBob);
        },
        kMediaTimeoutMs));
    EXPECT_GT(alice->offersApplied(), aliceOffers) << "the SFU renegotiated with a member already there";
    EXPECT_EQ(alice->receivedStreams(), (QStringList{streamOf(vt::kBob), streamOf(vt::kCarol)}));
    EXPECT_EQ(carol->receivedStreams(), (QStringList{streamOf(vt::kAlice), streamOf(vt::kBob)}));
    EXPECT_TRUE(carol->lastRemoteSdp().contains(u" msid:"_s + streamOf(vt::kAlice)));
    EXPECT_FALSE(carol->lastRemoteSdp().contains(u"a=msid:"_s));
}

TEST_F(SfuTest, AMembersByeStopsItsStreamAndEndsItsSession)
{
    auto alice = join(vt::kAlice, vt::kProductGroup);
    auto bob = join(vt::kBob, vt::kProductGroup);
    auto carol = join(vt::kCarol, vt::kProductGroup);
    ASSERT_TRUE(vt::waitUntil(
        [&] { return receives(*alice, vt::kCarol) && receives(*alice, vt::kBob) && receives(*bob, vt::kCarol); },
        kMediaTimeoutMs));

    carol->leave();
    ASSERT_TRUE(vt::waitUntil([&] { return sessions().size() == 2; }));
    // After the packets under way, carol's stream to alice stands still while bob's goes on.
    vt::waitUntil([] { return false; }, 500);
    const int carolVideo = alice->packets(streamOf(vt::kCarol), u"video"_s);
    const int bobVideo = alice->packets(streamOf(vt::kBob), u"video"_s);
    vt::waitUntil([] { return false; }, 1500);
    EXPECT_EQ(alice->packets(streamOf(vt::kCarol), u"video"_s), carolVideo);
    EXPECT_GT(alice->packets(streamOf(vt::kBob), u"video"_s), bobVideo + 5);
    // The SFU's new offer leaves carol's media sections inactive.
    ASSERT_TRUE(vt::waitUntil([&] { return !alice->lastRemoteSdp().contains(streamOf(vt::kCarol)); }));
    for (const QJsonObject &session : sessions())
        EXPECT_NE(session.value("user_id").toInteger(), vt::kCarol.id);
}

TEST_F(SfuTest, EndedCallsLeaveNoMediaPipelineBehind)
{
    for (int call = 1; call <= 3; ++call) {
        SCOPED_TRACE(call);
        const QString callId = u"call-"_s + QString::number(call);
        auto alice = join(vt::kAlice, vt::kAliceBobChat, callId);
        auto bob = join(vt::kBob, vt::kAliceBobChat, callId);
        ASSERT_TRUE(vt::waitUntil([&] { return receives(*alice, vt::kBob) && receives(*bob, vt::kAlice); },
                                  kMediaTimeoutMs));
        EXPECT_EQ(vt::waitFor(service->sfuPipelines()), 2);
        alice->leave();
        bob->leave();
        ASSERT_TRUE(vt::waitUntil([&] { return sessions().isEmpty(); }));
        // Each member's pipeline, with its connection and its queued packets, is freed with its session.
        EXPECT_EQ(vt::waitFor(service->sfuPipelines()), 0);
    }
}

TEST_F(SfuTest, ReattachingWithTheSameTokenKeepsTheSessionAndItsMedia)
{
    auto alice = join(vt::kAlice, vt::kAliceBobChat);
    auto bob = join(vt::kBob, vt::kAliceBobChat);
    ASSERT_TRUE(vt::waitUntil([&] { return receives(*alice, vt::kBob) && receives(*bob, vt::kAlice); },
                              kMediaTimeoutMs));
    const qint64 lastRevision = revisions(*alice).last();

    alice->reattach();
    ASSERT_TRUE(vt::waitUntil([&] { return alice->answersApplied() == 2; }, kMediaTimeoutMs));
    EXPECT_GT(revisions(*alice).last(), lastRevision) << "revisions go on counting across sockets";
    const int fromBob = alice->packets(streamOf(vt::kBob), u"video"_s);
    const int fromAlice = bob->packets(streamOf(vt::kAlice), u"video"_s);
    EXPECT_TRUE(vt::waitUntil([&] {
        return alice->packets(streamOf(vt::kBob), u"video"_s) > fromBob + 15
            && bob->packets(streamOf(vt::kAlice), u"video"_s) > fromAlice + 15;
    }, kMediaTimeoutMs));
    const QList<QJsonObject> all = sessions();
    ASSERT_EQ(all.size(), 2);
    for (const QJsonObject &session : all) {
        if (session.value("user_id").toInteger() == vt::kAlice.id) {
            EXPECT_EQ(session.value("attaches").toInt(), 2);
            EXPECT_TRUE(session.value("connected").toBool());
        }
    }
}

// A member whose socket dropped has the grace to come back: within it she re-attaches to her session and
// the others hear nothing; past it her session ends and they hear that she was lost, also one who is between
// two sessions then (a reconnect that starts over), on the new one. The grace is shortened here through its
// control call.
TEST_F(SfuTest, AMemberWhoseSocketDroppedComesBackWithinTheGraceAndIsLostAfterIt)
{
    constexpr int kGraceMs = 1500;
    vt::waitFor(service->sfuControl(u"grace"_s, {{"grace_ms", kGraceMs}}));
    auto alice = join(vt::kAlice, vt::kAliceBobChat);
    auto bob = join(vt::kBob, vt::kAliceBobChat);
    ASSERT_TRUE(vt::waitUntil([&] { return receives(*alice, vt::kBob) && receives(*bob, vt::kAlice); },
                              kMediaTimeoutMs));
    const auto dropAlice = [&] {
        ASSERT_EQ(vt::waitFor(service->sfuControl(u"drop"_s, {{"user_id", vt::kAlice.id}})).value("dropped").toInt(), 1);
        ASSERT_TRUE(vt::waitUntil([&] { return alice->closed(); }));
    };

    dropAlice();
    vt::waitUntil([] { return false; }, kGraceMs / 2);
    alice->reattach();
    ASSERT_TRUE(vt::waitUntil([&] { return alice->answersApplied() == 2; }, kMediaTimeoutMs));
    vt::waitUntil([] { return false; }, kGraceMs);
    const QList<QJsonObject> back = sessions();
    ASSERT_EQ(back.size(), 2);
    for (const QJsonObject &session : back)
        EXPECT_TRUE(session.value("connected").toBool()) << session.value("user_id").toInteger();
    EXPECT_TRUE(bob->framesOfType(u"peer_left"_s).isEmpty());

    const auto droppedAt = std::chrono::steady_clock::now();
    dropAlice();
    vt::waitUntil([] { return false; }, kGraceMs / 2);
    ASSERT_EQ(vt::waitFor(service->sfuControl(u"drop"_s, {{"user_id", vt::kBob.id}})).value("dropped").toInt(), 1);
    ASSERT_TRUE(vt::waitUntil([&] { return sessions().size() == 1; }, 4 * kGraceMs)) << "alice's session ended";
    EXPECT_GE(std::chrono::steady_clock::now() - droppedAt, std::chrono::milliseconds(kGraceMs));
    EXPECT_TRUE(bob->framesOfType(u"peer_left"_s).isEmpty());
    auto bobAgain = join(vt::kBob, vt::kAliceBobChat);
    ASSERT_TRUE(vt::waitUntil([&] { return !bobAgain->framesOfType(u"peer_left"_s).isEmpty(); }));
    const QList<QJsonObject> left = bobAgain->framesOfType(u"peer_left"_s);
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.constFirst().value("user_id").toInteger(), vt::kAlice.id);
    EXPECT_EQ(left.constFirst().value("reason").toString(), u"lost"_s);
    ASSERT_EQ(sessions().size(), 1);
}

// A client that asks for a new session (a reconnect whose old session seemed gone) is still there: the new
// session's first socket ends her old one at once, and the others hear no "peer_left" of hers.
TEST_F(SfuTest, ANewSessionOfTheSameUserSupersedesHerOldOneWithoutAWordToTheOthers)
{
    auto alice = join(vt::kAlice, vt::kAliceBobChat);
    auto bob = join(vt::kBob, vt::kAliceBobChat);
    ASSERT_TRUE(vt::waitUntil([&] { return receives(*alice, vt::kBob) && receives(*bob, vt::kAlice); },
                              kMediaTimeoutMs));

    auto aliceAgain = join(vt::kAlice, vt::kAliceBobChat);
    ASSERT_TRUE(vt::waitUntil([&] { return receives(*aliceAgain, vt::kBob) && alice->closed(); }, kMediaTimeoutMs));
    const QList<QJsonObject> all = sessions();
    ASSERT_EQ(all.size(), 2) << "one session each";
    for (const QJsonObject &session : all) {
        if (session.value("user_id").toInteger() == vt::kAlice.id) {
            EXPECT_EQ(session.value("attaches").toInt(), 1);
            EXPECT_EQ(session.value("user_attaches").toInt(), 2) << "both of her sessions' sockets count";
        }
    }
    EXPECT_TRUE(bob->framesOfType(u"peer_left"_s).isEmpty());
}

// The SFU decodes the audio of a member asked for and measures each 10 ms: the test peer's tone (a sine at 0.8 of
// full scale) comes out at its RMS, about 18,500, from its first packets on; nothing is measured for the others.
TEST_F(SfuTest, TheLoudnessOfAMembersAudioIsMeasuredAsTheSfuReceivesIt)
{
    vt::waitFor(service->sfuControl(u"meter"_s, {{"user_id", vt::kAlice.id}}));
    auto alice = join(vt::kAlice, vt::kAliceBobChat);
    auto bob = join(vt::kBob, vt::kAliceBobChat);
    ASSERT_TRUE(vt::waitUntil([&] { return receives(*bob, vt::kAlice, 100); }, kMediaTimeoutMs));

    const QJsonArray tracks = vt::waitFor(service->sfuControl(u"meter"_s, {{"user_id", vt::kAlice.id}}))
                                  .value("tracks")
                                  .toArray();
    ASSERT_EQ(tracks.size(), 1);
    EXPECT_EQ(tracks.at(0).toObject().value("user_id").toInteger(), vt::kAlice.id);
    const QJsonArray levels = tracks.at(0).toObject().value("rms").toArray();
    ASSERT_GE(levels.size(), 50) << "half a second";
    // The encoder's first frame rises from silence.
    for (qsizetype i = 3; i < levels.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GT(levels.at(i).toDouble(), 15000.0);
        EXPECT_LT(levels.at(i).toDouble(), 21000.0);
    }
}

} // namespace
