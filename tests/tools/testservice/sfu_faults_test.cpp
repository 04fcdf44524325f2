// The SFU's fault controls, each doing what it says to a peer on GStreamer's webrtcbin: the session
// switches, refused and stalled handshakes, withheld answers, dropped sockets, repeated, stale, absent and
// text revisions, candidates and offers before an answer, capitals, frames that are not JSON objects, a
// "bye" from the SFU, and an offer of the SFU crossing the client's (glare).

#include "sfu_test_fixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;
namespace vt = velmora::testing;
using vt::streamOf;
using vt::WebRtcTestPeer;
using vt::kMediaTimeoutMs;

namespace {

class SfuFaultsTest : public vt::SfuTestBase
{
protected:
    void setFaults(const QJsonObject &faults) { vt::waitFor(service->setSfuFaults(faults)); }
    QJsonObject control(const QString &what, const QJsonObject &body)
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
    // The frame types a peer received, in order, as sent.
    static QStringList types(const WebRtcTestPeer &peer)
    {
        QStringList out;
        for (const QString &text : peer.frames())
            out.append(QJsonDocument::fromJson(text.toUtf8()).object().value("type").toString());
        return out;
    }
    // The raw answer to an upgrade request of "/sfu/ws", as far as it comes within `waitMs`.
    QByteArray rawHandshake(const QJsonObject &session, QTcpSocket &socket, int waitMs)
    {
        socket.connectToHost(u"127.0.0.1"_s, service->port());
        EXPECT_TRUE(socket.waitForConnected(5000));
        const QUrl url = socketUrl(session);
        socket.write("GET " + url.path(QUrl::FullyEncoded).toLatin1() + "?" + url.query(QUrl::FullyEncoded).toLatin1()
                     + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                       "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
        QByteArray answer;
        vt::waitUntil(
            [&] {
                answer += socket.readAll();
                return answer.contains("\r\n\r\n") && socket.state() != QAbstractSocket::ConnectedState;
            },
            waitMs);
        return answer + socket.readAll();
    }
};

TEST_F(SfuFaultsTest, TheSessionSwitchesAnswerUnavailableOrAnEmptyToken)
{
    setFaults(QJsonObject{{"session_reply", "unavailable"}});
    try {
        sessionFor(vt::kAlice, vt::kAliceBobChat, u"call-1"_s);
        ADD_FAILURE() << "the session was issued";
    } catch (const std::runtime_error &error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(u"503"_s)) << error.what();
    }

    setFaults(QJsonObject{{"session_reply", "empty_token"}});
    const QJsonObject empty = sessionFor(vt::kAlice, vt::kAliceBobChat, u"call-1"_s);
    EXPECT_EQ(empty.value("token").toString(), QString());
    EXPECT_FALSE(empty.value("ws_url").toString().isEmpty());
    WebRtcTestPeer peer(u"alice"_s);
    peer.connectTo(socketUrl(empty));
    ASSERT_TRUE(vt::waitUntil([&] { return peer.closed(); }));
    EXPECT_EQ(peer.closeCode(), 4401);

    // Back to normal, and an unknown fault is refused.
    vt::waitFor(service->sfuControl(u"faults"_s, QJsonObject{{"session_reply", "normal"}}));
    EXPECT_FALSE(sessionFor(vt::kAlice, vt::kAliceBobChat, u"call-1"_s).value("token").toString().isEmpty());
    EXPECT_THROW(setFaults(QJsonObject{{"no_such_fault", true}}), std::runtime_error);
    EXPECT_THROW(setFaults(QJsonObject{{"revision", "backwards"}}), std::runtime_error);
}

TEST_F(SfuFaultsTest, AHandshakeIsRefusedOrNeverAnswered)
{
    const QJsonObject session = sessionFor(vt::kAlice, vt::kAliceBobChat, u"call-1"_s);

    setFaults(QJsonObject{{"refuse_handshake", true}});
    QTcpSocket refused;
    const QByteArray refusal = rawHandshake(session, refused, 3000);
    EXPECT_TRUE(refusal.startsWith("HTTP/1.1 403")) << refusal.constData();
    EXPECT_TRUE(refusal.contains("handshake_refused"));

    setFaults(QJsonObject{{"refuse_handshake", false}, {"stall_handshake", true}});
    QTcpSocket stalled;
    EXPECT_TRUE(rawHandshake(session, stalled, 1500).isEmpty());
    EXPECT_EQ(stalled.state(), QAbstractSocket::ConnectedState) << "the connection stays open";

    // A reset closes the stalled connection; the handshake works again.
    vt::waitFor(service->reset());
    EXPECT_TRUE(vt::waitUntil([&] { return stalled.state() != QAbstractSocket::ConnectedState; }));
    QTcpSocket normal;
    EXPECT_TRUE(rawHandshake(sessionFor(vt::kAlice, vt::kAliceBobChat, u"call-1"_s), normal, 1000)
                    .startsWith("HTTP/1.1 101"));
}

TEST_F(SfuFaultsTest, WithheldAnswersLeaveTheOfferUnanswered)
{
    setFaults(QJsonObject{{"withhold_answers", true}});
    auto alice = join(vt::kAlice, vt::kAliceBobChat);
    ASSERT_TRUE(vt::waitUntil([&] { return sessionOf(vt::kAlice).value("received").toObject().value("offer").toInt() == 1; }));
    vt::waitUntil([] { return false; }, 500);
    EXPECT_TRUE(alice->framesOfType(u"answer"_s).isEmpty());
    EXPECT_TRUE(alice->socketOpen());

    // Answering again: the next offer on the same socket is answered.
    setFaults(QJsonObject{{"withhold_answers", false}});
    alice->renegotiate();
    EXPECT_TRUE(vt::waitUntil([&] { return alice->answersApplied() == 1; }));
}

TEST_F(SfuFaultsTest, ASocketIsDroppedNowOrAfterFrames)
{
    auto alice = join(vt::kAlice, vt::kAliceBobChat);
    ASSERT_TRUE(vt::waitUntil([&] { return alice->answersApplied() == 1; }));
    EXPECT_EQ(control(u"drop"_s, QJsonObject{{"user_id", vt::kAlice.id}}).value("dropped").toInt(), 1);
    ASSERT_TRUE(vt::waitUntil([&] { return alice->closed(); }));
    EXPECT_FALSE(sessionOf(vt::kAlice).value("connected").toBool());
    EXPECT_TRUE(sessionOf(vt::kAlice).value("joined").toBool()) << "the session stays for the next socket";

    // After one more frame of the SFU: a new member makes it send alice an offer. (Whether candidates
    // follow it depends on whether the offer needs a transport of its own, so they are not counted on.)
    alice->reattach();
    ASSERT_TRUE(vt::waitUntil([&] { return alice->answersApplied() == 2; }));
    vt::waitUntil([] { return false; }, 300);
    const int sent = sessionOf(vt::kAlice).value("frames_sent").toInt();
    control(u"drop"_s, QJsonObject{{"user_id", vt::kAlice.id}, {"after_frames", 1}});
    auto bob = join(vt::kBob, vt::kAliceBobChat);
    ASSERT_TRUE(vt::waitUntil([&] { return alice->closed(); }, kMediaTimeoutMs));
    EXPECT_EQ(sessionOf(vt::kAlice).value("frames_sent").toInt(), sent + 1);
    EXPECT_FALSE(sessionOf(vt::kAlice).value("connected").toBool());
}

TEST_F(SfuFaultsTest, RevisionsCanBeStaleAbsentOrText)
{
    struct Case
    {
        const char *mode;
        std::function<bool(const QJsonObject &answer)> expected;
    };
    const Case cases[] = {
        {"stale", [](const QJsonObject &answer) { return answer.value("sdp_rev").toInteger() == -1; }},
        {"absent", [](const QJsonObject &answer) { return !answer.contains("sdp_rev"); }},
        {"text", [](const QJsonObject &answer) { return answer.value("sdp_rev").toString() == u"1"_s; }},
        {"increasing", [](const QJsonObject &answer) { return answer.value("sdp_rev").toInteger() == 1; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        vt::waitFor(service->reset());
        setFaults(QJsonObject{{"revision", QString::fromLatin1(c.mode)}});
        auto alice = join(vt::kAlice, vt::kAliceBobChat);
        ASSERT_TRUE(vt::waitUntil([&] { return !alice->framesOfType(u"answer"_s).isEmpty(); }));
        const QJsonObject answer = alice->framesOfType(u"answer"_s).first();
        EXPECT_TRUE(c.expected(answer)) << QJsonDocument(answer).toJson().left(80).constData();
    }
}

TEST_F(SfuFaultsTest, OffersAreRepeatedWithTheirRevision)
{
    setFaults(QJsonObject{{"duplicate_offers", true}});
    auto alice = join(vt::kAlice, vt::kAliceBobChat);
    auto bob = join(vt::kBob, vt::kAliceBobChat);
    ASSERT_TRUE(vt::waitUntil([&] { return receives(*alice, vt::kBob) && receives(*bob, vt::kAlice); }, kMediaTimeoutMs));
    const QList<QJsonObject> offers = alice->framesOfType(u"offer"_s);
    ASSERT_GE(offers.size(), 2);
    ASSERT_EQ(offers.size() % 2, 0);
    for (qsizetype i = 0; i < offers.size(); i += 2) {
        EXPECT_EQ(offers.at(i).value("sdp_rev"), offers.at(i + 1).value("sdp_rev"));
        EXPECT_EQ(offers.at(i).value("sdp"), offers.at(i + 1).value("sdp"));
    }
}

// Each repeated offer is answered twice, and the second answer can reach the SFU after its next offer, with
// more sections, went out: that answer is an earlier offer's and must not be taken for the newer one's.
TEST_F(SfuFaultsTest, RepeatedOffersStillLetAThirdMemberIn)
{
    setFaults(QJsonObject{{"duplicate_offers", true}});
    auto alice = join(vt::kAlice, vt::kProductGroup);
    auto bob = join(vt::kBob, vt::kProductGroup);
    ASSERT_TRUE(vt::waitUntil([&] { return receives(*alice, vt::kBob) && receives(*bob, vt::kAlice); }, kMediaTimeoutMs));
    auto carol = join(vt::kCarol, vt::kProductGroup);
    EXPECT_TRUE(vt::waitUntil(
        [&] {
            return receives(*alice, vt::kCarol) && receives(*bob, vt::kCarol) && receives(*carol, vt::kAlice)
                && receives(*carol, vt::kBob);
        },
        kMediaTimeoutMs))
        << "alice got " << alice->receivedStreams().join(u',').toStdString() << ", bob got "
        << bob->receivedStreams().join(u',').toStdString() << ", carol got "
        << carol->receivedStreams().join(u',').toStdString();
    for (const QJsonObject &session : sessions())
        EXPECT_EQ(session.value("failed_frames").toInt(), 0) << "user " << session.value("user_id").toInteger();
}

TEST_F(SfuFaultsTest, CandidatesAndOffersComeBeforeTheAnswer)
{
    setFaults(QJsonObject{{"candidates_before_answer", true}, {"extra_candidates", 385}, {"offers_before_answer", 17}});
    auto alice = join(vt::kAlice, vt::kAliceBobChat);
    ASSERT_TRUE(vt::waitUntil([&] { return !alice->framesOfType(u"answer"_s).isEmpty(); }, kMediaTimeoutMs));
    const QStringList sent = types(*alice);
    const qsizetype answerAt = sent.indexOf(u"answer"_s);
    EXPECT_EQ(sent.mid(0, answerAt).count(u"offer"_s), 17);
    // The 385 unreachable ones, then at least one real candidate, all before the answer.
    const QList<QJsonObject> candidates = alice->framesOfType(u"candidate"_s);
    ASSERT_GT(candidates.size(), 385);
    EXPECT_TRUE(candidates.at(384).value("candidate").toString().contains(u" 9 typ host"_s));
    EXPECT_FALSE(candidates.at(385).value("candidate").toString().contains(u" 9 typ host"_s));
    EXPECT_GT(sent.mid(0, answerAt).count(u"candidate"_s), 385);
    // The revisions of the early offers count up and the answer's is above them.
    const QList<QJsonObject> offers = alice->framesOfType(u"offer"_s);
    EXPECT_LT(offers.first().value("sdp_rev").toInteger(), offers.at(16).value("sdp_rev").toInteger());
    EXPECT_GT(alice->framesOfType(u"answer"_s).first().value("sdp_rev").toInteger(),
              offers.at(16).value("sdp_rev").toInteger());
}

TEST_F(SfuFaultsTest, TypesInCapitalsAndFramesThatAreNotObjects)
{
    setFaults(QJsonObject{{"upper_case_types", true}});
    auto alice = join(vt::kAlice, vt::kAliceBobChat);
    auto bob = join(vt::kBob, vt::kAliceBobChat);
    ASSERT_TRUE(vt::waitUntil([&] { return receives(*alice, vt::kBob) && receives(*bob, vt::kAlice); }, kMediaTimeoutMs));
    for (const QString &type : types(*alice))
        EXPECT_EQ(type, type.toUpper());
    EXPECT_TRUE(types(*alice).contains(u"ANSWER"_s));

    const qsizetype before = alice->frames().size();
    for (const char *frame : {"non_json", "non_object", "binary"})
        control(u"send"_s, QJsonObject{{"user_id", vt::kAlice.id}, {"frame", frame}});
    ASSERT_TRUE(vt::waitUntil([&] { return alice->binaryFrames() == 1 && alice->frames().size() == before + 2; }));
    EXPECT_TRUE(QJsonDocument::fromJson(alice->frames().at(before).toUtf8()).isNull());
    EXPECT_TRUE(QJsonDocument::fromJson(alice->frames().at(before + 1).toUtf8()).isArray());
    EXPECT_FALSE(alice->closed());
}

TEST_F(SfuFaultsTest, AByeFromTheSfuEndsTheSession)
{
    auto alice = join(vt::kAlice, vt::kAliceBobChat);
    auto bob = join(vt::kBob, vt::kAliceBobChat);
    ASSERT_TRUE(vt::waitUntil([&] { return receives(*bob, vt::kAlice); }, kMediaTimeoutMs));
    EXPECT_EQ(control(u"bye"_s, QJsonObject{{"user_id", vt::kAlice.id}}).value("ended").toInt(), 1);
    ASSERT_TRUE(vt::waitUntil([&] { return alice->closed(); }));
    EXPECT_EQ(types(*alice).last(), u"bye"_s);
    EXPECT_EQ(sessions().size(), 1);
    // Its token is spent: a client that comes back with it (it may have missed the "bye") hears it again first.
    alice->reattach();
    ASSERT_TRUE(vt::waitUntil([&] { return alice->closed(); }));
    EXPECT_EQ(alice->closeCode(), 4401);
    EXPECT_EQ(types(*alice).mid(types(*alice).size() - 2), (QStringList{u"bye"_s, u"bye"_s}));
}

TEST_F(SfuFaultsTest, AClientOfferCrossingTheSfusIsAnswered)
{
    auto alice = join(vt::kAlice, vt::kAliceBobChat);
    auto bob = join(vt::kBob, vt::kAliceBobChat);
    ASSERT_TRUE(vt::waitUntil([&] { return receives(*alice, vt::kBob) && receives(*bob, vt::kAlice); }, kMediaTimeoutMs));
    ASSERT_TRUE(vt::waitUntil([&] { return alice->framesOfType(u"offer"_s).size() == alice->offersApplied(); }));

    // The SFU's offer and alice's cross on the wire: the SFU answers hers without waiting for her answer.
    const int answers = alice->answersApplied();
    control(u"renegotiate"_s, QJsonObject{{"user_id", vt::kAlice.id}});
    alice->renegotiate();
    ASSERT_TRUE(vt::waitUntil([&] { return alice->answersApplied() == answers + 1; }, kMediaTimeoutMs));
    const int fromBob = alice->packets(streamOf(vt::kBob), u"video"_s);
    EXPECT_TRUE(vt::waitUntil([&] { return alice->packets(streamOf(vt::kBob), u"video"_s) > fromBob + 15; }, kMediaTimeoutMs));
    EXPECT_EQ(alice->connectionState(), u"connected"_s);
}

} // namespace
