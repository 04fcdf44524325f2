// Active-speaker detection: the scoring rules as tables of statistics entries, and the peer's 280 ms poll
// on the scripted plug-in (own microphone, remote members, the callback only on a change).

#include "features/meeting/application/meeting_speech_score.h"
#include "meeting_sfu_peer_test_suite.h"

using namespace velmora;
using namespace velmora::testing;

namespace {

// Builds one statistics entry by hand. The timestamp is 0 in every entry made here, so the
// expected scores come from the values alone, not from elapsed time.
webrtc::StatsEntry entry(const QString &id, const QString &type, QJsonObject values)
{
    return webrtc::StatsEntry{.id = id, .type = type, .timestampUs = 0, .values = std::move(values)};
}

TEST(MeetingSpeechScoreTest, ReportsBelongToATrackByTheirIdentifierOrByBeingTrackReports)
{
    struct Case
    {
        const char *name;
        webrtc::StatsEntry entry;
        QString trackId;
        bool belongs;
    };
    // The rows fix an order of precedence: an empty track id matches everything, then
    // trackIdentifier decides, then trackId, and only with no identifier does the type "track"
    // count as a match. An empty trackIdentifier is treated like a missing one, so that track
    // report still belongs to t1.
    const Case cases[] = {
        {"any entry for an empty id", entry(u"a"_s, u"inbound-rtp"_s, {}), QString(), true},
        {"trackIdentifier equal", entry(u"a"_s, u"inbound-rtp"_s, {{u"trackIdentifier"_s, u"t1"_s}}), u"t1"_s, true},
        {"trackIdentifier other", entry(u"a"_s, u"inbound-rtp"_s, {{u"trackIdentifier"_s, u"t2"_s}}), u"t1"_s, false},
        {"trackId without trackIdentifier", entry(u"a"_s, u"track"_s, {{u"trackId"_s, u"t1"_s}}), u"t1"_s, true},
        {"trackIdentifier wins over trackId",
         entry(u"a"_s, u"track"_s, {{u"trackIdentifier"_s, u"t2"_s}, {u"trackId"_s, u"t1"_s}}), u"t1"_s, false},
        {"no identifier, a track report", entry(u"a"_s, u"track"_s, {}), u"t1"_s, true},
        {"no identifier, another type", entry(u"a"_s, u"media-source"_s, {}), u"t1"_s, false},
        {"identifier not text", entry(u"a"_s, u"inbound-rtp"_s, {{u"trackIdentifier"_s, 5}}), u"t1"_s, false},
        {"empty identifier, a track report", entry(u"a"_s, u"track"_s, {{u"trackIdentifier"_s, u""_s}}), u"t1"_s, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(meeting::statsReportBelongsToMediaTrack(c.entry, c.trackId), c.belongs) << c.name;

    // A connection's report scoped to a track: its own entries only, never another member's.
    const webrtc::StatsReport report{entry(u"a"_s, u"inbound-rtp"_s, {{u"trackIdentifier"_s, u"t1"_s}}),
                                     entry(u"b"_s, u"inbound-rtp"_s, {{u"trackIdentifier"_s, u"t2"_s}})};
    // The blanks around t2 must be trimmed for entry b to match. An id that is blank after
    // trimming selects nothing here, whereas the single-entry check above accepts any entry for an
    // empty id.
    const webrtc::StatsReport scoped = meeting::statsScopedToTrack(report, u" t2 "_s);
    ASSERT_EQ(scoped.size(), 1u);
    EXPECT_EQ(scoped.front().id, u"b");
    EXPECT_TRUE(meeting::statsScopedToTrack(report, u"t9"_s).empty());
    EXPECT_TRUE(meeting::statsScopedToTrack(report, u" "_s).empty());
}

TEST(MeetingSpeechScoreTest, TheScoreIsTheLargerOfLevelAndEnergyGained)
{
    // Every report reuses the id "in1" and, by default, the same type, so successive calls are
    // read as one counter moving on.
    const auto energy = [](double total, const QString &type = u"inbound-rtp"_s) {
        return webrtc::StatsReport{entry(u"in1"_s, type, {{u"totalAudioEnergy"_s, total}})};
    };
    meeting::MeetingSpeechScorer scorer;
    // The first poll of an entry counts its level only.
    EXPECT_DOUBLE_EQ(scorer.maxSpeechScoreFromStats(energy(0.5)), 0);
    // The gain is multiplied by 420: 0.5001 - 0.5 = 0.0001 gives 0.042, and the next step of
    // 0.00005 gives 0.021, just under the speaking limit.
    EXPECT_NEAR(scorer.maxSpeechScoreFromStats(energy(0.5001)), 0.042, 1e-9); // speaks (> 0.022)
    EXPECT_NEAR(scorer.maxSpeechScoreFromStats(energy(0.50015)), 0.021, 1e-9); // does not
    EXPECT_DOUBLE_EQ(scorer.maxSpeechScoreFromStats(energy(0.4)), 0) << "energy that went down scores 0";
    // The lower reading of 0.4 has become the new baseline, so this is a gain of 0.1, or 42 before
    // clamping. Measured against the earlier 0.50015 it would be a drop and score 0.
    EXPECT_DOUBLE_EQ(scorer.maxSpeechScoreFromStats(energy(0.5)), 1) << "clamped to 1";

    struct Case
    {
        const char *name;
        QJsonObject values;
        QString type;
        double score;
    };
    const Case cases[] = {
        {"level", {{u"audioLevel"_s, 0.5}}, u"inbound-rtp"_s, 0.5},
        {"level above 1 clamped", {{u"audioLevel"_s, 3.0}}, u"media-source"_s, 1},
        {"negative level", {{u"audioLevel"_s, -1.0}}, u"outbound-rtp"_s, 0},
        {"level as text", {{u"audioLevel"_s, u"0.9"_s}}, u"track"_s, 0},
        {"a type that is not scored", {{u"audioLevel"_s, 0.9}}, u"candidate-pair"_s, 0},
    };
    for (const Case &c : cases) {
        // A new scorer for each row keeps the rows independent; without totalAudioEnergy in them,
        // the level alone makes the score.
        meeting::MeetingSpeechScorer fresh;
        EXPECT_DOUBLE_EQ(fresh.maxSpeechScoreFromStats({entry(u"x"_s, c.type, c.values)}), c.score) << c.name;
    }
}

TEST(MeetingSpeechScoreTest, MoreThanNinetySixEntriesEmptyTheEnergyCache)
{
    meeting::MeetingSpeechScorer scorer;
    // Fills the cache with 96 distinct keys, which is still allowed; the clearing starts with the
    // next new one.
    for (int i = 0; i < 96; ++i)
        scorer.energyDeltaScore(entry(QString::number(i), u"inbound-rtp"_s, {{u"totalAudioEnergy"_s, 1.0}}));
    EXPECT_EQ(scorer.size(), 96);
    // The 97th key empties the cache; entry 0's gain is then not seen: its next poll scores its level only.
    scorer.energyDeltaScore(entry(u"97"_s, u"inbound-rtp"_s, {{u"totalAudioEnergy"_s, 1.0}}));
    EXPECT_EQ(scorer.size(), 1);
    // Had the old reading of 1.0 survived, the gain of 1.0 would score 1 after clamping. The 0
    // proves that it was forgotten, and this call stores entry 0 again.
    EXPECT_DOUBLE_EQ(scorer.energyDeltaScore(entry(u"0"_s, u"inbound-rtp"_s, {{u"totalAudioEnergy"_s, 2.0}})), 0);
    // The same id under another type is another key; a missing energy leaves the cache alone.
    EXPECT_DOUBLE_EQ(scorer.energyDeltaScore(entry(u"0"_s, u"track"_s, {})), 0);
    // The two keys are "97" and the inbound-rtp entry 0 stored again after the clearing.
    EXPECT_EQ(scorer.size(), 2);
}

// Statistics are planted on the fake senders and receivers, the clock is moved past a poll, and
// what the peer reports through its callback is collected for the test to check.
class MeetingSfuPeerSpeakingTest : public MeetingSfuPeerSuite
{
protected:
    void connectListening(qint64 localUserId)
    {
        auto connectOptions = options(true, false, true, localUserId);
        connectOptions.onSpeakingChanged = [this](const QSet<qint64> &speaking) { reports.append(speaking); };
        auto connecting = startConnect(std::move(connectOptions));
        ASSERT_TRUE(eventually([&] { return connecting->done; }));
        ASSERT_FALSE(connecting->failure);
        answer();
    }

    // Finds the sender by its audio kind and attached track, since an audio transceiver without an
    // outgoing track is not the microphone.
    FakeRtpSender &microphoneSender()
    {
        for (const auto &transceiver : pc().fakeTransceivers()) {
            if (transceiver->fakeSender()->track() && transceiver->kind() == webrtc::MediaKind::audio)
                return *transceiver->fakeSender();
        }
        // A function that returns a reference cannot use the ASSERT macros, so a missing sender
        // ends the test by exception.
        throw std::runtime_error("no microphone sender");
    }

    // A remote member's audio arrives; its receiver's statistics are the test's.
    FakeRtpReceiver &remoteAudio(const QString &streamId)
    {
        const webrtc::TrackEvent event = pc().emitTrack(webrtc::MediaKind::audio, {streamId}, streamId);
        EXPECT_TRUE(runQueuedTurns());
        return static_cast<FakeRtpReceiver &>(*event.receiver);
    }

    // The entry carries the track's own id as trackIdentifier, so it still counts when a report is
    // scoped to that track.
    static webrtc::StatsReport level(const QString &trackId, double audioLevel)
    {
        return {entry(u"rtp-"_s + trackId, u"inbound-rtp"_s,
                      {{u"trackIdentifier"_s, trackId}, {u"audioLevel"_s, audioLevel}})};
    }

    // 300 ms is just over the 280 ms poll interval, so one call is enough to reach a poll.
    void poll() { advance(300ms, 20ms); }

    // One set per callback in order of arrival, so the size counts the reported changes and an
    // empty set means that nobody speaks.
    QList<QSet<qint64>> reports;
};

TEST_F(MeetingSfuPeerSpeakingTest, SpeakersAreReportedOnlyWhenTheSetChanges)
{
    connectListening(11);
    FakeRtpReceiver &seven = remoteAudio(u"591u7"_s);
    FakeRtpReceiver &stranger = remoteAudio(u"somebody"_s); // no member owns it
    ASSERT_TRUE(peer->remoteStreamsByUserId().contains(7));
    poll();
    EXPECT_TRUE(reports.isEmpty()) << "silence from the start is no change";

    // The stranger is the loudest at 0.9 but has no user id to report. The own microphone counts
    // at 0.02, below the 0.022 noted for the score above, so holding it to that limit would lose
    // id 11 from the expected set.
    seven.stats = level(seven.track()->id(), 0.5);
    stranger.stats = level(stranger.track()->id(), 0.9);
    microphoneSender().stats = {entry(u"src"_s, u"media-source"_s,
                                      {{u"trackIdentifier"_s, microphoneSender().track()->id()}, {u"audioLevel"_s, 0.02}})};
    poll();
    poll();
    ASSERT_EQ(reports.size(), 1) << "two polls with the same speakers report once";
    EXPECT_EQ(reports.last(), (QSet<qint64>{7, 11}));

    // Both speakers go quiet in different ways: member 7 by a low level, the microphone by having
    // no statistics entries at all.
    seven.stats = level(seven.track()->id(), 0.01);
    microphoneSender().stats = {};
    poll();
    poll();
    ASSERT_EQ(reports.size(), 2);
    EXPECT_TRUE(reports.last().isEmpty()) << "everybody silent: the empty set, once";
}

// The release waits for a poll whose statistics are still on their way, and only then closes the
// connection: nothing of the peer is left waiting once it has finished (the process may end right after).
TEST_F(MeetingSfuPeerSpeakingTest, DisposeWaitsForAPollUnderWayBeforeItClosesTheConnection)
{
    connectListening(11);
    // Holds back the connection's statistics until released, which keeps a poll unfinished for as
    // long as the test needs.
    TestGate statsComeBack;
    pc().statsGate = &statsComeBack;
    clock.advance(300ms);
    ASSERT_TRUE(eventually([&] { return statsComeBack.waiting.size() == 1; }))
        << "the poll waits for the connection's statistics";

    auto disposing = start(peer->dispose());
    // Everything that can run gets its turn first, so the checks below show a release that is
    // really waiting, not one that has yet to start.
    ASSERT_TRUE(runQueuedTurns());
    EXPECT_FALSE(disposing->done);
    EXPECT_FALSE(pc().closed());
    statsComeBack.release();
    ASSERT_TRUE(eventually([&] { return disposing->done; }));
    EXPECT_TRUE(pc().closed());
    EXPECT_TRUE(reports.isEmpty()) << "a poll that ends in the release reports nothing";
}

TEST_F(MeetingSfuPeerSpeakingTest, WithoutAnOwnUserIdTheOwnMicrophoneIsNeverReported)
{
    // Id 0 stands for no own user. The microphone is at full level, far above the 0.02 that was
    // enough for user 11, so only the missing id can keep it out of the reports.
    connectListening(0);
    microphoneSender().stats = {entry(u"src"_s, u"media-source"_s,
                                      {{u"trackIdentifier"_s, microphoneSender().track()->id()}, {u"audioLevel"_s, 1.0}})};
    poll();
    poll();
    EXPECT_TRUE(reports.isEmpty());
}

} // namespace
