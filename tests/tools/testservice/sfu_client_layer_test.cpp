// The SFU of the test service with members on the client's own WebRTC layer (the WebRTC plug-in through
// core/webrtc, on the synthetic camera and sine tone), some of them next to a member on GStreamer's
// webrtcbin: media with the stream ids "591u<user id>" both ways, the SFU renegotiating as members come and
// go, and a member re-attaching with its token while keeping its peer connection.

#include "sfu_test_fixture.h"

#include "plugins/webrtc/media_settings.h"
#include "plugins/webrtc/webrtc_engine.h"
#include "plugins/webrtc/webrtc_service.h"
#include "support/sfu_client/sfu_client_peer.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QJsonArray>
#include <QSet>

#include <memory>

using namespace Qt::StringLiterals;
namespace vt = velmora::testing;
using vt::kMediaTimeoutMs;
using vt::SfuClientPeer;
using vt::streamOf;

namespace {

class SfuClientLayerTest : public vt::SfuTestBase
{
protected:
    std::unique_ptr<SfuClientPeer> joinOnLayer(const vt::SeedUser &user, qint64 conversationId)
    {
        auto peer = std::make_unique<SfuClientPeer>(webrtc, user.id);
        peer->connectTo(socketUrl(sessionFor(user, conversationId, u"call-1"_s)));
        return peer;
    }

    // The publisher's video frames are decoded at `peer`, and its sine tone arrives loud.
    static bool receivesOnLayer(SfuClientPeer &peer, const vt::SeedUser &publisher, int frames = 10)
    {
        if (peer.videoFrames(streamOf(publisher)) < frames)
            return false;
        const auto audio = vt::waitFor(peer.inboundAudio(streamOf(publisher)));
        return audio && audio->number(u"audioLevel"_s) > 0.1;
    }

    // The peers the test let go of may still be handling a frame (an offer of the SFU after the last
    // change): that ends here, while the plug-in still answers.
    void TearDown() override
    {
        EXPECT_TRUE(vt::waitUntil([] { return !SfuClientPeer::anyWorkUnderWay(); }, kMediaTimeoutMs))
            << "a peer's signalling did not end";
        vt::SfuTestBase::TearDown();
    }

    velmora::plugins::WebRtcService webrtc{nullptr, [] {
        return std::make_shared<velmora::plugins::WebRtcEngine>(velmora::plugins::MediaSettings::synthetic());
    }};
};

TEST_F(SfuClientLayerTest, TwoMembersReceiveEachOthersVideoAndAudio)
{
    auto alice = joinOnLayer(vt::kAlice, vt::kAliceBobChat);
    auto bob = joinOnLayer(vt::kBob, vt::kAliceBobChat);
    ASSERT_TRUE(vt::waitUntil([&] { return receivesOnLayer(*alice, vt::kBob) && receivesOnLayer(*bob, vt::kAlice); },
                              kMediaTimeoutMs))
        << "alice got " << alice->receivedStreams().join(u',').toStdString() << " ("
        << alice->videoFrames(streamOf(vt::kBob)) << " frames), bob got "
        << bob->receivedStreams().join(u',').toStdString() << " (" << bob->videoFrames(streamOf(vt::kAlice))
        << " frames); failures: " << (alice->failures() + bob->failures()).join(u"; "_s).toStdString();
    EXPECT_EQ(alice->receivedStreams(), QStringList{streamOf(vt::kBob)});
    EXPECT_EQ(bob->receivedStreams(), QStringList{streamOf(vt::kAlice)});
    for (SfuClientPeer *peer : {alice.get(), bob.get()}) {
        EXPECT_EQ(peer->answersApplied(), 1);
        EXPECT_GE(peer->offersApplied(), 1) << "the forwarded media came with an offer of the SFU";
        EXPECT_TRUE(peer->failures().isEmpty()) << peer->failures().join(u"; "_s).toStdString();
    }
    // The statistics name the remote track.
    const auto audio = vt::waitFor(alice->inboundAudio(streamOf(vt::kBob)));
    ASSERT_TRUE(audio);
    EXPECT_TRUE(audio->text(u"trackIdentifier"_s).has_value());
}

// A member on webrtcbin joins two members on the client's layer: the SFU offers again to both, and
// everyone receives the two others, across the two stacks.
TEST_F(SfuClientLayerTest, AThirdMemberOnAnotherStackIsForwardedBothWays)
{
    auto alice = joinOnLayer(vt::kAlice, vt::kProductGroup);
    auto bob = joinOnLayer(vt::kBob, vt::kProductGroup);
    ASSERT_TRUE(vt::waitUntil([&] { return receivesOnLayer(*alice, vt::kBob) && receivesOnLayer(*bob, vt::kAlice); },
                              kMediaTimeoutMs));
    const int aliceOffers = alice->offersApplied();
    const int bobOffers = bob->offersApplied();

    auto carol = join(vt::kCarol, vt::kProductGroup);
    ASSERT_TRUE(vt::waitUntil(
        [&] {
            return receivesOnLayer(*alice, vt::kCarol) && receivesOnLayer(*bob, vt::kCarol)
                && receives(*carol, vt::kAlice) && receives(*carol, vt::kBob);
        },
        kMediaTimeoutMs))
        << "alice got " << alice->videoFrames(streamOf(vt::kCarol)) << " frames of carol, carol got "
        << carol->receivedStreams().join(u',').toStdString() << "; failures: "
        << (alice->failures() + bob->failures()).join(u"; "_s).toStdString();
    EXPECT_GT(alice->offersApplied(), aliceOffers);
    EXPECT_GT(bob->offersApplied(), bobOffers);
    EXPECT_EQ(alice->receivedStreams(), (QStringList{streamOf(vt::kBob), streamOf(vt::kCarol)}));
    EXPECT_EQ(bob->receivedStreams(), (QStringList{streamOf(vt::kAlice), streamOf(vt::kCarol)}));
    EXPECT_EQ(carol->receivedStreams(), (QStringList{streamOf(vt::kAlice), streamOf(vt::kBob)}));
    for (SfuClientPeer *peer : {alice.get(), bob.get()})
        EXPECT_TRUE(peer->failures().isEmpty()) << peer->failures().join(u"; "_s).toStdString();
}

TEST_F(SfuClientLayerTest, AMembersByeStopsItsVideoWhileTheOthersGoOn)
{
    auto alice = joinOnLayer(vt::kAlice, vt::kProductGroup);
    auto bob = joinOnLayer(vt::kBob, vt::kProductGroup);
    auto carol = joinOnLayer(vt::kCarol, vt::kProductGroup);
    ASSERT_TRUE(vt::waitUntil(
        [&] { return alice->videoFrames(streamOf(vt::kCarol)) >= 10 && alice->videoFrames(streamOf(vt::kBob)) >= 10; },
        kMediaTimeoutMs));

    carol->leave();
    ASSERT_TRUE(vt::waitUntil([&] { return sessions().size() == 2; }));
    // After the frames under way, carol's video to alice stands still while bob's goes on.
    vt::waitUntil([] { return false; }, 500);
    const int fromCarol = alice->videoFrames(streamOf(vt::kCarol));
    const int fromBob = alice->videoFrames(streamOf(vt::kBob));
    vt::waitUntil([] { return false; }, 1500);
    EXPECT_EQ(alice->videoFrames(streamOf(vt::kCarol)), fromCarol);
    EXPECT_GT(alice->videoFrames(streamOf(vt::kBob)), fromBob + 5);
    EXPECT_TRUE(vt::waitUntil([&] { return !alice->lastRemoteSdp().contains(streamOf(vt::kCarol)); }));
}

TEST_F(SfuClientLayerTest, ReattachingKeepsThePeerConnectionAndItsMedia)
{
    auto alice = joinOnLayer(vt::kAlice, vt::kAliceBobChat);
    auto bob = joinOnLayer(vt::kBob, vt::kAliceBobChat);
    ASSERT_TRUE(vt::waitUntil([&] { return receivesOnLayer(*alice, vt::kBob) && receivesOnLayer(*bob, vt::kAlice); },
                              kMediaTimeoutMs));

    alice->reattach();
    ASSERT_TRUE(vt::waitUntil([&] { return alice->answersApplied() == 2; }, kMediaTimeoutMs))
        << alice->failures().join(u"; "_s).toStdString();
    const int fromBob = alice->videoFrames(streamOf(vt::kBob));
    const int fromAlice = bob->videoFrames(streamOf(vt::kAlice));
    EXPECT_TRUE(vt::waitUntil(
        [&] {
            return alice->videoFrames(streamOf(vt::kBob)) > fromBob + 15
                && bob->videoFrames(streamOf(vt::kAlice)) > fromAlice + 15;
        },
        kMediaTimeoutMs));
    EXPECT_TRUE(alice->failures().isEmpty()) << alice->failures().join(u"; "_s).toStdString();
    for (const QJsonObject &session : sessions()) {
        if (session.value("user_id").toInteger() == vt::kAlice.id) {
            EXPECT_EQ(session.value("attaches").toInt(), 2);
        }
    }
}

// Members who come and go leave their media sections to those who come after: a newcomer's tracks take the
// sections (mids) of a member who left, once the others' answers made them inactive, so a member who stays keeps
// as many sections however many come and go, and gets each newcomer's media on them, on either stack.
TEST_F(SfuClientLayerTest, ANewcomerTakesTheMediaSectionsOfAMemberWhoLeft)
{
    auto alice = joinOnLayer(vt::kAlice, vt::kProductGroup);
    auto dave = join(vt::kDave, vt::kProductGroup);
    ASSERT_TRUE(vt::waitUntil([&] { return receivesOnLayer(*alice, vt::kDave) && receives(*dave, vt::kAlice); },
                              kMediaTimeoutMs));
    // What the SFU sends each member who stays: the sections of its last description, and mid to stream.
    struct Table
    {
        int sections = 0;
        QHash<QString, QString> streamOfMid;
    };
    const auto tableOf = [&](const vt::SeedUser &member) {
        Table table;
        for (const QJsonObject &session : sessions()) {
            if (session.value("user_id").toInteger() != member.id)
                continue;
            table.sections = session.value("sections").toInt();
            for (const QJsonValue &link : session.value("sending").toArray())
                table.streamOfMid.insert(link.toObject().value("mid").toString(),
                                         link.toObject().value("stream_id").toString());
        }
        return table;
    };
    QHash<QString, QSet<QString>> firstMids; // the mids the first newcomer's tracks took, per member who stays
    QHash<QString, int> firstSections;
    const vt::SeedUser comers[] = {vt::kBob, vt::kCarol, vt::kBob, vt::kCarol};
    for (const vt::SeedUser &comer : comers) {
        SCOPED_TRACE(comer.userName);
        const int aliceFrames = alice->videoFrames(streamOf(comer));
        const int davePackets = dave->packets(streamOf(comer), u"video"_s);
        auto newcomer = joinOnLayer(comer, vt::kProductGroup);
        ASSERT_TRUE(vt::waitUntil(
            [&] {
                return alice->videoFrames(streamOf(comer)) >= aliceFrames + 10
                    && dave->packets(streamOf(comer), u"video"_s) >= davePackets + 10;
            },
            kMediaTimeoutMs))
            << "alice got " << alice->videoFrames(streamOf(comer)) - aliceFrames << " frames, dave "
            << dave->packets(streamOf(comer), u"video"_s) - davePackets
            << " packets; failures: " << alice->failures().join(u"; "_s).toStdString();
        for (const vt::SeedUser &stayer : {vt::kAlice, vt::kDave}) {
            const Table table = tableOf(stayer);
            QSet<QString> comersMids;
            for (auto it = table.streamOfMid.cbegin(); it != table.streamOfMid.cend(); ++it) {
                if (it.value() == streamOf(comer))
                    comersMids.insert(it.key());
            }
            EXPECT_EQ(comersMids.size(), 2) << stayer.userName;
            const QString name = QString::fromLatin1(stayer.userName);
            if (!firstMids.contains(name)) {
                firstMids.insert(name, comersMids);
                firstSections.insert(name, table.sections);
                continue;
            }
            EXPECT_EQ(comersMids, firstMids.value(name)) << stayer.userName << ": the sections of the one who left";
            EXPECT_EQ(table.sections, firstSections.value(name)) << stayer.userName;
        }
        newcomer->leave();
        ASSERT_TRUE(vt::waitUntil([&] {
            return sessions().size() == 2 && !alice->lastRemoteSdp().contains(streamOf(comer))
                && !dave->lastRemoteSdp().contains(streamOf(comer));
        }));
    }
    EXPECT_TRUE(alice->failures().isEmpty()) << alice->failures().join(u"; "_s).toStdString();
}

} // namespace

namespace {

// Who speaks among the members is read from the audio level that the client's packets carry: Alice's tone wins her
// a place among the three that Bob hears, ahead of the silent bots that were there before her.
TEST_F(SfuClientLayerTest, AMicrophoneThatSpeaksIsHeardAheadOfSilentMembers)
{
    for (int bot = 0; bot < 4; ++bot)
        vt::waitFor(service->sfuControl(u"bots"_s, {{u"room"_s, u"%1:call-1"_s.arg(vt::kAliceBobChat)}, {u"speaking"_s, false}}));
    auto alice = joinOnLayer(vt::kAlice, vt::kAliceBobChat);
    auto bob = join(vt::kBob, vt::kAliceBobChat);
    ASSERT_TRUE(vt::waitUntil([&] { return bob->packets(streamOf(vt::kAlice), u"audio"_s) >= 25; }, kMediaTimeoutMs))
        << "bob got " << bob->receivedStreams().join(u',').toStdString() << "; alice's failures "
        << alice->failures().join(u"; "_s).toStdString();
    bob->send(QJsonObject{{"type", "shown_video"}, {"user_ids", QJsonArray{}}});
    const auto audioSentToBob = [&] {
        QStringList streams;
        for (const QJsonObject &session : sessions()) {
            if (session.value("user_id").toInteger() != vt::kBob.id)
                continue;
            for (const QJsonValue &link : session.value("sending").toArray()) {
                if (link.toObject().value("kind").toString() == u"audio" && !link.toObject().value("mid").toString().isEmpty())
                    streams.append(link.toObject().value("stream_id").toString());
            }
        }
        streams.sort();
        return streams.join(u',');
    };
    EXPECT_TRUE(vt::waitUntil([&] { return audioSentToBob() == u"591u1001,591u9001,591u9002"_s; }, kMediaTimeoutMs))
        << audioSentToBob().toStdString();
}

} // namespace
