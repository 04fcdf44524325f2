#include "core/async/time_source.h"
#include "core/webrtc/sfu_pending_queues.h"
#include "core/webrtc/sfu_signaling_channel.h"
#include "core/webrtc/sfu_socket.h"

#include "support/fake_sfu_socket.h"
#include "support/manual_time_source.h"
#include "support/wait_for.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QJsonDocument>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::testing;
using namespace std::chrono_literals;

namespace {

QJsonObject frame(const QString &type, const QString &sdp = {})
{
    QJsonObject object{{QStringLiteral("type"), type}};
    if (!sdp.isEmpty())
        object.insert(QStringLiteral("sdp"), sdp);
    return object;
}

class SfuSignalingChannelTest : public ::testing::Test
{
protected:
    std::shared_ptr<webrtc::SfuSignalingChannel> makeChannel()
    {
        webrtc::SfuSignalingChannel::Handlers handlers;
        handlers.frame = [this](QString type, QJsonObject object) -> QCoro::Task<> {
            handled.append(type + QLatin1Char(':') + object.value(QLatin1StringView("n")).toString());
            if (holdFrames) {
                // A handler that waits (an SDP operation) keeps the next frame waiting.
                co_await QCoro::sleepFor(20ms);
            }
        };
        handlers.active = [] { return true; };
        handlers.dropped = [this](QString reason) { drops.append(reason); };
        return webrtc::SfuSignalingChannel::create(sockets.opener(), QStringLiteral("test"), std::move(handlers));
    }

    std::optional<QString> open(webrtc::SfuSignalingChannel &channel)
    {
        return velmora::testing::waitFor(channel.open(QUrl(QStringLiteral("ws://127.0.0.1:9/sfu/ws?token=t")), 20s,
                                    QStringLiteral("timed out")));
    }

    ManualTimeSource clock;
    async::ScopedTimeSource scopedClock{clock};
    FakeSfuSocketFactory sockets;
    QStringList handled;
    QStringList drops;
    bool holdFrames = false;
};

// The client's offer is the first frame on every socket: what was made while none was open waits, answers and
// candidates behind the offer (an answer made before it goes after it), and nothing goes out on a new socket before
// it. Other frames are dropped without a socket.
TEST_F(SfuSignalingChannelTest, WhatWaitedForASocketGoesOutBehindItsOffer)
{
    auto channel = makeChannel();
    EXPECT_FALSE(channel->send(frame(QStringLiteral("answer"), QStringLiteral("a0"))));
    EXPECT_FALSE(channel->send(frame(QStringLiteral("offer"), QStringLiteral("o1"))));
    EXPECT_FALSE(channel->send(frame(QStringLiteral("candidate"))));
    EXPECT_FALSE(channel->send(frame(QStringLiteral("offer"), QStringLiteral("o2"))));
    EXPECT_FALSE(channel->send(frame(QStringLiteral("answer"), QStringLiteral("a1"))));
    EXPECT_FALSE(channel->send(frame(QStringLiteral("bye"))));

    ASSERT_EQ(open(*channel), std::nullopt);
    ASSERT_EQ(sockets.sockets.size(), 1u);
    EXPECT_FALSE(channel->send(frame(QStringLiteral("candidate"))));
    EXPECT_TRUE(sockets.last()->sentTexts.isEmpty()) << "nothing before the socket's offer";
    ASSERT_TRUE(channel->sendBufferedOffer());
    EXPECT_TRUE(channel->offerSentOnSocket());
    const QList<QJsonObject> sent = sockets.last()->sentFrames();
    ASSERT_EQ(sent.size(), 6);
    EXPECT_EQ(sent[0], frame(QStringLiteral("offer"), QStringLiteral("o1")));
    EXPECT_EQ(sent[1], frame(QStringLiteral("answer"), QStringLiteral("a0")));
    EXPECT_EQ(sent[2], frame(QStringLiteral("offer"), QStringLiteral("o2")));
    EXPECT_EQ(sent[3], frame(QStringLiteral("answer"), QStringLiteral("a1")));
    EXPECT_EQ(sent[4], frame(QStringLiteral("candidate")));
    EXPECT_EQ(sent[5], frame(QStringLiteral("candidate")));
    EXPECT_EQ(channel->outboundBuffer().size(), 0);
    EXPECT_FALSE(channel->sendBufferedOffer()) << "nothing waits any more";

    // The next socket: an answer waits for an offer made on it, which takes the candidates behind it too.
    ASSERT_EQ(open(*channel), std::nullopt);
    EXPECT_FALSE(channel->send(frame(QStringLiteral("answer"), QStringLiteral("a2"))));
    channel->holdCandidates(false);
    EXPECT_FALSE(channel->send(frame(QStringLiteral("candidate"))));
    EXPECT_TRUE(channel->send(frame(QStringLiteral("offer"), QStringLiteral("o3"))));
    EXPECT_EQ(sockets.last()->sentTypes(),
              (QStringList{QStringLiteral("offer"), QStringLiteral("answer"), QStringLiteral("candidate")}));
    EXPECT_TRUE(channel->send(frame(QStringLiteral("candidate"))));
}

// Offers that wait for a socket count as sent: an answer to each is taken, and one more is not.
TEST_F(SfuSignalingChannelTest, BufferedOffersAwaitTheirAnswers)
{
    auto channel = makeChannel();
    EXPECT_FALSE(channel->send(frame(QStringLiteral("offer"), QStringLiteral("o1"))));
    EXPECT_FALSE(channel->send(frame(QStringLiteral("offer"), QStringLiteral("o2"))));
    using Verdict = webrtc::SfuSignalingChannel::AnswerVerdict;
    for (int answer = 1; answer <= 3; ++answer) {
        SCOPED_TRACE(answer);
        const Verdict verdict = channel->acceptAnswer(QJsonObject{{"type", "answer"}, {"sdp", "a"}, {"sdp_rev", answer}});
        EXPECT_EQ(verdict, answer <= 2 ? Verdict::taken : Verdict::unexpected);
        if (verdict == Verdict::taken)
            channel->answerApplied();
    }
}

TEST_F(SfuSignalingChannelTest, FramesGoOutWithTheirKeysInTheProtocolsOrder)
{
    auto channel = makeChannel();
    // Buffered, then sent: the same text as sent at once.
    channel->send(QJsonObject{{"sdp", "o1"}, {"type", "offer"}});
    ASSERT_EQ(open(*channel), std::nullopt);
    ASSERT_TRUE(channel->sendBufferedOffer());
    channel->send(QJsonObject{{"sdpMLineIndex", 0}, {"sdpMid", "0"}, {"candidate", "candidate:1 1 udp 1 127.0.0.1 9 typ host"},
                              {"type", "candidate"}});
    channel->send(QJsonObject{{"type", "answer"}, {"sdp", "a1"}, {"sdp_rev", 3}});
    EXPECT_EQ(sockets.last()->sentTexts,
              (QStringList{uR"({"type":"offer","sdp":"o1"})"_qs,
                           uR"({"type":"candidate","candidate":"candidate:1 1 udp 1 127.0.0.1 9 typ host","sdpMid":"0","sdpMLineIndex":0})"_qs,
                           uR"({"type":"answer","sdp":"a1","sdp_rev":3})"_qs}));
}

TEST_F(SfuSignalingChannelTest, InboundFramesAreHandledOneAtATimeAndOnlyObjectsReachTheEngine)
{
    holdFrames = true;
    auto channel = makeChannel();
    ASSERT_EQ(open(*channel), std::nullopt);
    const auto socket = sockets.last();
    socket->receive({{"type", "ANSWER"}, {"n", "1"}});
    socket->receiveText(QStringLiteral("{\"type\": \"offer\""));
    socket->receiveText(QStringLiteral("[1, 2]"));
    socket->receiveBinary();
    socket->receive({{"n", "2"}});
    socket->receive({{"type", "candidate"}, {"n", "3"}});
    // The first frame's handler is still waiting: nothing else has started.
    EXPECT_EQ(handled, QStringList{QStringLiteral("answer:1")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return handled.size() == 3; }, 5000));
    EXPECT_EQ(handled, (QStringList{QStringLiteral("answer:1"), QStringLiteral(":2"), QStringLiteral("candidate:3")}));
}

// An SFU that sends faster than its frames are handled ends its socket once 32 MiB wait, as a dropped
// socket, instead of growing the client by every frame it sends.
TEST_F(SfuSignalingChannelTest, FramesPilingUpBeyondTheLimitEndTheSocketAsDropped)
{
    holdFrames = true;
    auto channel = makeChannel();
    ASSERT_EQ(open(*channel), std::nullopt);
    const QString padding(512 * 1024, u'x'); // 1 MiB of text
    const int frames = int(webrtc::SfuSignalingChannel::kInboxLimitBytes / (1024 * 1024)) + 4;
    for (int i = 0; i < frames; ++i) {
        sockets.last()->receiveText(
            QStringLiteral("{\"type\":\"offer\",\"n\":\"%1\",\"pad\":\"%2\"}").arg(i).arg(padding));
    }
    EXPECT_EQ(drops, QStringList{QStringLiteral("flooded")});
    EXPECT_FALSE(channel->isOpen());
    // The frame in hand finishes; the ones that waited are gone.
    velmora::testing::waitFor(channel->drainInbound());
    EXPECT_EQ(handled, QStringList{QStringLiteral("offer:0")});
}

// What the SFU said before its socket ended is not lost to the reconnect: the frames that came before the teardown are
// handled as the socket's own, and those that came while it closed still reach the engine in their place, but for the
// answers and candidates, which belong to that socket's negotiation. After its end, and its end itself, nothing.
TEST_F(SfuSignalingChannelTest, WhatAnOlderSocketSaidBeforeItsEndStillReachesTheEngineButItsEndDoesNot)
{
    holdFrames = true;
    auto channel = makeChannel();
    ASSERT_EQ(open(*channel), std::nullopt);
    const auto first = sockets.last();
    first->endsOnClose = false;
    first->receive({{"type", "offer"}, {"n", "1"}});
    first->receive({{"type", "answer"}, {"n", "2"}});
    auto tearingDown = channel->teardown();
    // The closing handshake is under way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->closedByClient; }, 5000));
    first->receive({{"type", "peer_left"}, {"n", "3"}});
    first->receive({{"type", "candidate"}, {"n", "4"}});
    first->receive({{"type", "answer"}, {"n", "5"}});
    first->receive({{"type", "bye"}, {"n", "6"}});
    first->endFromServer();
    velmora::testing::waitFor(std::move(tearingDown));
    first->receive({{"type", "offer"}, {"n", "late"}});
    ASSERT_EQ(open(*channel), std::nullopt);
    const auto second = sockets.last();
    second->receive({{"type", "answer"}, {"n", "7"}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return handled.size() == 5; }, 5000)) << handled.join(u' ').toStdString();
    EXPECT_EQ(handled, (QStringList{QStringLiteral("offer:1"), QStringLiteral("answer:2"), QStringLiteral("peer_left:3"),
                                    QStringLiteral("bye:6"), QStringLiteral("answer:7")}));
    EXPECT_TRUE(drops.isEmpty());

    second->endFromServer();
    EXPECT_EQ(drops, QStringList{QStringLiteral("stream_done")});
    // The last frame's handler still waits: the channel lives until it is done.
    velmora::testing::waitFor(channel->handlingEnded());
}

TEST_F(SfuSignalingChannelTest, OpeningFailsWithItsTimeOutTextOrWhenTheHandshakeIsRefused)
{
    auto channel = makeChannel();
    sockets.acceptHandshakes = false;
    auto opening = channel->open(QUrl(QStringLiteral("ws://127.0.0.1:9/sfu/ws")), 20s, QStringLiteral("timed out"));
    std::optional<std::optional<QString>> result;
    [](QCoro::Task<std::optional<QString>> task, std::optional<std::optional<QString>> &out) -> QCoro::Task<> {
        out = co_await std::move(task);
    }(std::move(opening), result);
    clock.advance(19999ms);
    QTest::qWait(10);
    EXPECT_FALSE(result.has_value());
    clock.advance(1ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
    EXPECT_EQ(*result, QStringLiteral("timed out"));
    EXPECT_TRUE(sockets.last()->closedByClient);

    auto refused = channel->open(QUrl(QStringLiteral("ws://127.0.0.1:9/sfu/ws")), 20s, QStringLiteral("timed out"));
    std::optional<std::optional<QString>> refusal;
    [](QCoro::Task<std::optional<QString>> task, std::optional<std::optional<QString>> &out) -> QCoro::Task<> {
        out = co_await std::move(task);
    }(std::move(refused), refusal);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sockets.sockets.size() == 2; }, 5000));
    sockets.last()->endFromServer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return refusal.has_value(); }, 5000));
    EXPECT_EQ(*refusal, QStringLiteral("handshake failed"));
    EXPECT_TRUE(drops.isEmpty());
}

TEST_F(SfuSignalingChannelTest, ASocketThatEndsRightAfterItsHandshakeHasOpenedAndItsEndIsADrop)
{
    auto channel = makeChannel();
    EXPECT_FALSE(channel->send(frame(QStringLiteral("offer"), QStringLiteral("o1"))));
    sockets.acceptHandshakes = false;
    auto opening = channel->open(QUrl(QStringLiteral("ws://127.0.0.1:9/sfu/ws")), 20s, QStringLiteral("timed out"));
    std::optional<std::optional<QString>> result;
    [](QCoro::Task<std::optional<QString>> task, std::optional<std::optional<QString>> &out) -> QCoro::Task<> {
        out = co_await std::move(task);
    }(std::move(opening), result);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sockets.sockets.size() == 1; }, 5000));
    // Both before the opening resumes: the SFU drops the socket as soon as it is up.
    sockets.last()->acceptHandshake();
    sockets.last()->endFromServer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
    EXPECT_EQ(*result, std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !drops.isEmpty(); }, 5000));
    EXPECT_EQ(drops, QStringList{QStringLiteral("stream_done")});
    EXPECT_FALSE(channel->isOpen());
    // The offer stays for the next socket.
    sockets.acceptHandshakes = true;
    ASSERT_EQ(open(*channel), std::nullopt);
    ASSERT_TRUE(channel->sendBufferedOffer());
    EXPECT_EQ(sockets.last()->sentTypes(), QStringList{QStringLiteral("offer")});
    EXPECT_EQ(drops.size(), 1);
}

TEST_F(SfuSignalingChannelTest, ATeardownDuringTheHandshakeEndsTheOpeningAtOnceEvenWhenTheCloseIsNeverAnswered)
{
    auto channel = makeChannel();
    sockets.acceptHandshakes = false;
    auto opening = channel->open(QUrl(QStringLiteral("ws://127.0.0.1:9/sfu/ws")), 20s, QStringLiteral("timed out"));
    std::optional<std::optional<QString>> result;
    [](QCoro::Task<std::optional<QString>> task, std::optional<std::optional<QString>> &out) -> QCoro::Task<> {
        out = co_await std::move(task);
    }(std::move(opening), result);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sockets.sockets.size() == 1; }, 5000));
    sockets.last()->endsOnClose = false;

    bool tornDown = false;
    [](std::shared_ptr<webrtc::SfuSignalingChannel> channel, bool &done) -> QCoro::Task<> {
        co_await channel->teardown();
        done = true;
    }(channel, tornDown);
    // The opening gives up with the teardown, well before its own limit; the teardown waits for the
    // close only up to its limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
    EXPECT_EQ(*result, QStringLiteral("superseded"));
    EXPECT_FALSE(tornDown);
    clock.advance(webrtc::SfuSignalingChannel::kCloseLimit);
    EXPECT_TRUE(QTest::qWaitFor([&] { return tornDown; }, 5000));
    EXPECT_TRUE(drops.isEmpty());
}

TEST(SfuSocketUrl, TheSessionTokenReplacesAnyTokenInTheQueryAndKeepsTheRest)
{
    const QUrl url = webrtc::sfuSocketUrl(QStringLiteral("wss://sfu.example.test/ws?token=old&room=5"),
                                          QStringLiteral("new+token/="));
    const QUrlQuery query(url);
    EXPECT_EQ(query.allQueryItemValues(QStringLiteral("token"), QUrl::FullyDecoded), QStringList{QStringLiteral("new+token/=")});
    EXPECT_EQ(query.queryItemValue(QStringLiteral("room")), QStringLiteral("5"));
    EXPECT_EQ(url.host(), QStringLiteral("sfu.example.test"));
    EXPECT_EQ(url.path(), QStringLiteral("/ws"));
}

TEST(SfuPendingQueues, CandidatesKeepTheNewest384AndOffersTheOldest16)
{
    webrtc::SfuRemoteCandidateQueue candidates;
    for (int i = 0; i < 385; ++i)
        candidates.enqueue({QStringLiteral("c%1").arg(i), QStringLiteral("0"), 0});
    const auto all = candidates.takeAll();
    ASSERT_EQ(all.size(), 384u);
    EXPECT_EQ(all.front().candidate, QStringLiteral("c1"));
    EXPECT_EQ(all.back().candidate, QStringLiteral("c384"));
    EXPECT_EQ(candidates.size(), 0u);

    webrtc::SfuPendingOfferQueue offers;
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(offers.append(QStringLiteral("o%1").arg(i)));
    EXPECT_FALSE(offers.append(QStringLiteral("o16")));
    offers.prepend(QStringLiteral("back"));
    EXPECT_EQ(offers.size(), 16);
    EXPECT_EQ(offers.takeFirst(), QStringLiteral("back"));
    EXPECT_EQ(offers.takeFirst(), QStringLiteral("o0"));
}

TEST(SfuPendingQueues, CandidateFramesAndOfferFingerprints)
{
    const auto full = webrtc::sfuCandidateFromFrame(
        {{"candidate", "candidate:1 1 udp 1 127.0.0.1 5000 typ host"}, {"sdpMid", "0"}, {"sdpMLineIndex", 1.9}});
    ASSERT_TRUE(full);
    EXPECT_EQ(full->sdpMid, QStringLiteral("0"));
    EXPECT_EQ(full->sdpMLineIndex, 1);
    const auto bare = webrtc::sfuCandidateFromFrame({{"candidate", "candidate:2"}});
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->sdpMid);
    EXPECT_EQ(bare->sdpMLineIndex, 0);
    EXPECT_FALSE(webrtc::sfuCandidateFromFrame({{"candidate", ""}}));
    EXPECT_FALSE(webrtc::sfuCandidateFromFrame({{"candidate", 5}}));

    // Length first, then the first 480 code units: texts that differ only after them share it.
    const QString head(480, QLatin1Char('v'));
    EXPECT_EQ(webrtc::sfuOfferFingerprint(head + QStringLiteral("aaaa")), webrtc::sfuOfferFingerprint(head + QStringLiteral("bbbb")));
    EXPECT_NE(webrtc::sfuOfferFingerprint(head + QStringLiteral("aaaa")), webrtc::sfuOfferFingerprint(head + QStringLiteral("aaaaa")));
    EXPECT_NE(webrtc::sfuOfferFingerprint(QStringLiteral("v=0 a")), webrtc::sfuOfferFingerprint(QStringLiteral("v=0 b")));
    EXPECT_EQ(webrtc::sfuOfferFingerprint(QString()), 0);
    EXPECT_LE(webrtc::sfuOfferFingerprint(head), 0x1fffffff);
}

} // namespace
