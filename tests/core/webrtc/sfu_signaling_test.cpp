/*
 * These tests check the pieces that order and filter offer/answer signalling: a bounded queue for
 * outgoing messages, a guard that refuses repeated or older revisions, the parser that reads a
 * revision out of a frame's JSON, and a tracker that counts local offers still awaiting an answer.
 * They are driven directly, without a socket or an event loop, and no test leaves state behind for
 * another. The queue tests tag messages with a number and compare the tags after taking
 * everything, which shows both what was kept and in what order. The parser is covered by a table
 * of JSON texts with their expected results.
 */
#include "core/webrtc/sfu_client_signaling_phase_tracker.h"
#include "core/webrtc/sfu_inbound_revision.h"
#include "core/webrtc/sfu_inbound_revision_guard.h"
#include "core/webrtc/sfu_offer_answer_outbound_buffer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <limits>

namespace velmora::webrtc {
namespace {

// The queue decides by "type" alone; "n" is just a tag that lets a test recognise the message
// again.
QJsonObject offer(int n)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("offer")}, {QStringLiteral("n"), n}};
}

// A message without a numeric "n" reads as 0, which is why the queue tests number their messages
// from 1 upwards: a lost tag then shows as a mismatch.
QList<int> numbers(const QList<QJsonObject> &messages)
{
    QList<int> result;
    for (const QJsonObject &message : messages)
        result.append(message.value(QLatin1String("n")).toInt());
    return result;
}

// Both ends are included, so range(2, 25) has 24 entries; a start above the end gives an empty
// list.
QList<int> range(int from, int to)
{
    QList<int> result;
    for (int i = from; i <= to; ++i)
        result.append(i);
    return result;
}

// --- SfuOfferAnswerOutboundBuffer ---

TEST(SfuOfferAnswerOutboundBufferTest, StoresOnlyOffersAndAnswersComparedInLowerCase)
{
    SfuOfferAnswerOutboundBuffer buffer;
    const QJsonObject upper{{QStringLiteral("type"), QStringLiteral("OFFER")}, {QStringLiteral("sdp"), QStringLiteral("v=0")}};
    buffer.enqueueOfferOrAnswer(upper);
    buffer.enqueueOfferOrAnswer({{QStringLiteral("type"), QStringLiteral("Answer")}});
    buffer.enqueueOfferOrAnswer({{QStringLiteral("type"), QStringLiteral("candidate")}});
    buffer.enqueueOfferOrAnswer({{QStringLiteral("type"), QStringLiteral("bye")}});
    // A type that is missing, null or not a string is ignored without an error, just like a string
    // of another kind.
    buffer.enqueueOfferOrAnswer({{QStringLiteral("sdp"), QStringLiteral("no type")}});
    buffer.enqueueOfferOrAnswer({{QStringLiteral("type"), QJsonValue::Null}});
    buffer.enqueueOfferOrAnswer({{QStringLiteral("type"), 1}});
    // The comparison ignores case but does not trim, so the leading space makes this a different
    // type.
    buffer.enqueueOfferOrAnswer({{QStringLiteral("type"), QStringLiteral(" offer")}});

    const QList<QJsonObject> sent = buffer.takeAllForSend();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0], upper) << "the stored copy keeps the capitals";
    EXPECT_EQ(sent[1].value(QLatin1String("type")).toString(), QStringLiteral("Answer"));
}

TEST(SfuOfferAnswerOutboundBufferTest, FullQueueDropsTheOldestAndKeepsTheNewest)
{
    SfuOfferAnswerOutboundBuffer buffer;
    // One more than the capacity of 24: adding 25 pushes out 1, leaving 2 to 25.
    for (int i = 1; i <= 25; ++i)
        buffer.enqueueOfferOrAnswer(offer(i));
    EXPECT_EQ(buffer.size(), 24);
    EXPECT_EQ(numbers(buffer.takeAllForSend()), range(2, 25));

    // The take above emptied the queue, so this run starts from nothing. Of 60 messages the last
    // 24 remain, 37 to 60.
    for (int i = 1; i <= 60; ++i)
        buffer.enqueueOfferOrAnswer(offer(i));
    EXPECT_EQ(numbers(buffer.takeAllForSend()), range(37, 60));
}

// Prepending drops from the opposite end to enqueueing: the messages put in front are kept at the
// cost of the newest ones at the back.
TEST(SfuOfferAnswerOutboundBufferTest, PrependPutsMessagesInFrontAndDropsTheNewestQueued)
{
    SfuOfferAnswerOutboundBuffer buffer;
    for (int i = 1; i <= 23; ++i)
        buffer.enqueueOfferOrAnswer(offer(i));
    // 23 queued plus 3 in front makes 26, two over the capacity, so 22 and 23 fall off the back.
    buffer.prependOfferOrAnswers({offer(101), offer(102), offer(103)});

    QList<int> expected{101, 102, 103};
    expected.append(range(1, 21));
    EXPECT_EQ(numbers(buffer.takeAllForSend()), expected);
}

// The caller of a prepend is responsible for the kinds it passes: candidates, which enqueueing
// would ignore, are stored here.
TEST(SfuOfferAnswerOutboundBufferTest, PrependAppliesNoKindFilterAndKeepsAtMostTheCapacity)
{
    SfuOfferAnswerOutboundBuffer buffer;
    buffer.enqueueOfferOrAnswer(offer(1));
    QList<QJsonObject> many;
    for (int i = 0; i < 30; ++i)
        many.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("candidate")}, {QStringLiteral("n"), 200 + i}});
    // 30 in front of 1 makes 31, and only the first 24 stay. The queued offer goes, and so do the
    // last six of the prepended list itself, 224 to 229.
    buffer.prependOfferOrAnswers(many);
    EXPECT_EQ(numbers(buffer.takeAllForSend()), range(200, 223));
}

TEST(SfuOfferAnswerOutboundBufferTest, TakeAllEmptiesAndQueueIsIndependentOfTheCallersObjects)
{
    SfuOfferAnswerOutboundBuffer buffer;
    EXPECT_TRUE(buffer.takeAllForSend().isEmpty());

    QJsonObject message = offer(1);
    buffer.enqueueOfferOrAnswer(message);
    // QJsonObject shares its data until it is written to, so this insert detaches the caller's
    // object and the queued one keeps its 1.
    message.insert(QStringLiteral("n"), 99);
    QList<QJsonObject> rest{offer(2)};
    buffer.prependOfferOrAnswers(rest);
    rest[0].insert(QStringLiteral("n"), 98);

    QList<QJsonObject> taken = buffer.takeAllForSend();
    EXPECT_EQ(numbers(taken), (QList<int>{2, 1}));
    EXPECT_EQ(buffer.size(), 0);
    // Changing the taken list must not reach back into the queue, so the next take holds just the
    // newly added 3.
    taken[0].insert(QStringLiteral("n"), 97);
    buffer.enqueueOfferOrAnswer(offer(3));
    EXPECT_EQ(numbers(buffer.takeAllForSend()), (QList<int>{3}));

    buffer.enqueueOfferOrAnswer(offer(4));
    buffer.clear();
    EXPECT_TRUE(buffer.takeAllForSend().isEmpty());
}

// --- SfuInboundRevisionGuard ---

TEST(SfuInboundRevisionGuardTest, AcceptsOnlyRisingRevisionsPerTypeFromTheInitialValue)
{
    SfuInboundRevisionGuard guard;
    // A revision has to be strictly greater than the last one recorded for its type, and the
    // record starts at -2147483647, so the first value that can pass is -2147483646.
    EXPECT_FALSE(guard.acceptRevision(u"answer", -2147483647)) << "the start value itself is not above the start";
    EXPECT_TRUE(guard.acceptRevision(u"answer", -2147483646));
    guard.reset();
    EXPECT_TRUE(guard.acceptRevision(u"answer", 0));
    EXPECT_FALSE(guard.acceptRevision(u"answer", 0));
    EXPECT_FALSE(guard.acceptRevision(u"answer", -5));
    // A frame without a revision passes and leaves the record at 0, so 1 is still a rise
    // afterwards.
    EXPECT_TRUE(guard.acceptRevision(u"answer", std::nullopt));
    EXPECT_TRUE(guard.acceptRevision(u"answer", 1)) << "a missing revision changed nothing";

    // Offers are counted on their own.
    EXPECT_TRUE(guard.acceptRevision(u"offer", 0));
    EXPECT_TRUE(guard.acceptRevision(u"offer", 1));
    EXPECT_FALSE(guard.acceptRevision(u"offer", 1));
    // Offers have reached 1 by now, but the answer record also stands at 1 from its own sequence,
    // so 2 passes.
    EXPECT_TRUE(guard.acceptRevision(u"answer", 2));

    // Other types, and other letter cases, pass without being recorded.
    EXPECT_TRUE(guard.acceptRevision(u"Answer", -100));
    EXPECT_TRUE(guard.acceptRevision(u"candidate", -100));
    // Had the "Answer" call been recorded under "answer", the record would have fallen to -100 and
    // 2 would pass again.
    EXPECT_FALSE(guard.acceptRevision(u"answer", 2));

    // Both records go back to the start: answer 1 and offer 0 are below what was accepted before,
    // yet both pass.
    guard.reset();
    EXPECT_TRUE(guard.acceptRevision(u"answer", 1));
    EXPECT_TRUE(guard.acceptRevision(u"offer", 0));
}

TEST(SfuInboundRevisionGuardTest, RevisionsBelowThirtyTwoBitsAreRefusedAtStart)
{
    SfuInboundRevisionGuard guard;
    // This is one below the start value, so it is refused even though no offer has been seen yet.
    EXPECT_FALSE(guard.acceptRevision(u"offer", -2147483648LL));
    EXPECT_FALSE(guard.acceptRevision(u"offer", std::numeric_limits<qint64>::min()));
    // The comparison uses the full 64 bits. Once the maximum is recorded nothing can be greater,
    // so numbered offers are refused until a reset.
    EXPECT_TRUE(guard.acceptRevision(u"offer", std::numeric_limits<qint64>::max()));
    EXPECT_FALSE(guard.acceptRevision(u"offer", std::numeric_limits<qint64>::max()));
}

// --- sfuParseInboundRevision ---

struct RevisionCase
{
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits or underscores, as GoogleTest requires.
    const char *name;
    const char *json;
    // No value means that the parser finds no usable revision, which is different from a revision
    // of 0.
    std::optional<qint64> expected;
};

class SfuParseInboundRevisionTest : public ::testing::TestWithParam<RevisionCase>
{};

TEST_P(SfuParseInboundRevisionTest, ReadsTheFirstPresentKey)
{
    const RevisionCase &c = GetParam();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(c.json), &error);
    // A text that fails to parse would give an empty object and so no revision, and the rows
    // expecting none would then pass for the wrong reason.
    ASSERT_EQ(error.error, QJsonParseError::NoError) << c.json;
    EXPECT_EQ(sfuParseInboundRevision(document.object()), c.expected) << c.json;
}

constexpr std::optional<qint64> none = std::nullopt;

// Keys are tried in the order sdp_rev, rev, sig_seq, revision. Null counts as absent and the
// search goes on, but any other value ends it, even an unusable one: "abc" in sdp_rev hides a good
// rev. Fractions are cut toward zero, so -3.9 gives -3. Text may have outer white space, a sign
// and a 0x prefix; without the prefix "1f" is refused. Values outside 64 bits give none instead of
// wrapping or being clamped. 9007199254740993 is 2^53 + 1, which a double cannot hold, so it shows
// that integers are not read through one.
INSTANTIATE_TEST_SUITE_P(
    Cases, SfuParseInboundRevisionTest,
    ::testing::Values(
        RevisionCase{"revText", R"({"rev":"12"})", 12},
        RevisionCase{"sdpRevDouble", R"({"sdp_rev":3.9})", 3},
        RevisionCase{"negativeDoubleTowardZero", R"({"sdp_rev":-3.9})", -3},
        RevisionCase{"sdpRevNullFallsThrough", R"({"sdp_rev":null,"rev":7})", 7},
        RevisionCase{"lettersStopTheSearch", R"({"sdp_rev":"abc","rev":5})", none},
        RevisionCase{"booleanGivesNone", R"({"revision":true})", none},
        RevisionCase{"noKey", R"({"type":"answer","sdp":"v=0"})", none},
        RevisionCase{"keyOrder", R"({"revision":4,"sig_seq":3,"rev":2,"sdp_rev":1})", 1},
        RevisionCase{"sigSeqBeforeRevision", R"({"revision":4,"sig_seq":3})", 3},
        RevisionCase{"revisionLast", R"({"revision":4})", 4},
        RevisionCase{"objectGivesNone", R"({"rev":{"n":1},"sig_seq":3})", none},
        RevisionCase{"arrayGivesNone", R"({"rev":[1]})", none},
        RevisionCase{"textWithWhiteSpace", R"({"rev":"  42\n"})", 42},
        RevisionCase{"textWithPlus", R"({"rev":"+8"})", 8},
        RevisionCase{"textNegative", R"({"rev":"-8"})", -8},
        RevisionCase{"textHex", R"({"rev":"0x1F"})", 31},
        RevisionCase{"textHexUpperPrefix", R"({"rev":"0XfF"})", 255},
        RevisionCase{"textNegativeHex", R"({"rev":"-0x10"})", -16},
        RevisionCase{"textHexWithoutDigits", R"({"rev":"0x"})", none},
        RevisionCase{"textHexDigitsWithoutPrefix", R"({"rev":"1f"})", none},
        RevisionCase{"textDecimalPoint", R"({"rev":"3.5"})", none},
        RevisionCase{"textEmpty", R"({"rev":""})", none},
        RevisionCase{"textSignOnly", R"({"rev":"-"})", none},
        RevisionCase{"textInnerSpace", R"({"rev":"1 2"})", none},
        RevisionCase{"textMax", R"({"rev":"9223372036854775807"})", std::numeric_limits<qint64>::max()},
        RevisionCase{"textMin", R"({"rev":"-9223372036854775808"})", std::numeric_limits<qint64>::min()},
        RevisionCase{"textOverflow", R"({"rev":"9223372036854775808"})", none},
        RevisionCase{"textHexOverflow", R"({"rev":"0x10000000000000000"})", none},
        RevisionCase{"largeIntegerIsExact", R"({"rev":9007199254740993})", 9007199254740993LL},
        RevisionCase{"hugeDoubleGivesNone", R"({"rev":1e300})", none},
        RevisionCase{"negativeHugeDoubleGivesNone", R"({"rev":-1e19})", none},
        RevisionCase{"zero", R"({"rev":0})", 0}),
    [](const ::testing::TestParamInfo<RevisionCase> &info) { return std::string(info.param.name); });

// --- SfuClientSignalingPhaseTracker ---

TEST(SfuClientSignalingPhaseTrackerTest, BecomesStableOnlyWhenEveryOfferIsAnswered)
{
    SfuClientSignalingPhaseTracker tracker;
    EXPECT_EQ(tracker.phase(), SfuClientSignalingPhase::idle);
    EXPECT_FALSE(tracker.isStaleAnswer(u"answer")) << "an answer in phase idle is not stale";

    tracker.onLocalOfferSent();
    tracker.onLocalOfferSent();
    // Two offers are out and one answer is in, so one is still owed and the phase must not become
    // stable yet.
    tracker.onRemoteAnswerApplied();
    EXPECT_EQ(tracker.phase(), SfuClientSignalingPhase::awaitingRemoteAnswerAfterLocalOffer);
    EXPECT_EQ(tracker.pendingLocalOffers(), 1);
    EXPECT_FALSE(tracker.isStaleAnswer(u"answer"));

    tracker.onRemoteAnswerApplied();
    EXPECT_EQ(tracker.phase(), SfuClientSignalingPhase::stable);
    // An answer is stale only in the stable phase, where no offer is waiting for one. The type is
    // matched exactly, so callers have to pass it in lower case.
    EXPECT_TRUE(tracker.isStaleAnswer(u"answer"));
    EXPECT_FALSE(tracker.isStaleAnswer(u"Answer"));
    EXPECT_FALSE(tracker.isStaleAnswer(u"offer"));

    // An answer applied with nothing pending keeps the count at 0.
    tracker.onRemoteAnswerApplied();
    EXPECT_EQ(tracker.pendingLocalOffers(), 0);
    EXPECT_EQ(tracker.phase(), SfuClientSignalingPhase::stable);

    // A new offer leaves the stable phase, so the next answer is wanted again.
    tracker.onLocalOfferSent();
    EXPECT_FALSE(tracker.isStaleAnswer(u"answer"));

    // Reset returns to idle rather than stable; the difference matters because an answer is not
    // stale in idle.
    tracker.reset();
    EXPECT_EQ(tracker.phase(), SfuClientSignalingPhase::idle);
    EXPECT_EQ(tracker.pendingLocalOffers(), 0);
    EXPECT_FALSE(tracker.isStaleAnswer(u"answer"));
}

// Applying an answer makes the phase stable whenever no offer remains pending, even if none was
// ever sent, so a further answer then counts as stale.
TEST(SfuClientSignalingPhaseTrackerTest, AnswerAppliedInIdleMakesItStable)
{
    SfuClientSignalingPhaseTracker tracker;
    tracker.onRemoteAnswerApplied();
    EXPECT_EQ(tracker.phase(), SfuClientSignalingPhase::stable);
    EXPECT_TRUE(tracker.isStaleAnswer(u"answer"));
}

// The text is the enumeration's name, a dot and the value's name, so renaming a value means
// changing its text here as well.
TEST(SfuClientSignalingPhaseTest, TextFormNamesTheEnumerationAndTheValue)
{
    EXPECT_EQ(toString(SfuClientSignalingPhase::idle), QStringLiteral("SfuClientSignalingPhase.idle"));
    EXPECT_EQ(toString(SfuClientSignalingPhase::awaitingRemoteAnswerAfterLocalOffer),
              QStringLiteral("SfuClientSignalingPhase.awaitingRemoteAnswerAfterLocalOffer"));
    EXPECT_EQ(toString(SfuClientSignalingPhase::stable), QStringLiteral("SfuClientSignalingPhase.stable"));
}

} // namespace
} // namespace velmora::webrtc
