// What a member's new microphone track sends from its first packet, measured at the SFU: its tone at the
// processed level all along, no louder at first, and not cancelled once the others' tones are played.

#include "meeting_clients_suite.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>

using namespace velmora;
using namespace velmora::testing;
using namespace Qt::StringLiterals;

namespace velmora::meeting_new_microphone_test {
namespace {

// In windows of 10 ms, as the SFU's meter keeps them.
constexpr int kFirst = 10;              // the track's first 100 ms
constexpr qsizetype kSettledFrom = 100; // its level from 1 s on ...
constexpr qsizetype kSettledTo = 300;   // ... to 3 s
// The tone (half of full scale) goes out at about 3,100-4,400 RMS once the processing has settled; its gain
// control starts a little high, up to about twice that in the first 100 ms.
constexpr double kSentTone = 1000;
constexpr double kLouderThanSettled = 3;

class MeetingNewMicrophoneTest : public MeetingClientsSuite
{
protected:
    // A client whose microphone is the tone at `pitchHz`.
    std::unique_ptr<ChatClientProcess> withTone(const SeedUser &user, int pitchHz)
    {
        return client(user, profiles.filePath(QString::fromLatin1(user.userName)), {}, false,
                      {{u"VELMORA_MICROPHONE"_s, u"sine"_s}, {u"VELMORA_MICROPHONE_PITCH"_s, QString::number(pitchHz)}});
    }

    // The RMS of each 10 ms of the `index`th (from 0) audio track the user published, once the SFU has measured
    // 3 s of it.
    static QList<double> levelsOfTrack(const SeedUser &user, qsizetype index)
    {
        QList<double> levels;
        const bool measured = eventually(
            [&] {
                const QJsonArray tracks = velmora::testing::waitFor(service->sfuControl(u"meter"_s, {{u"user_id"_s, user.id}}))
                                              .value(u"tracks"_s)
                                              .toArray();
                if (tracks.size() <= index)
                    return false;
                levels.clear();
                for (const QJsonValue &level : tracks.at(index).toObject().value(u"rms"_s).toArray())
                    levels.append(level.toDouble());
                return levels.size() >= kSettledTo;
            },
            kStep);
        EXPECT_TRUE(measured) << "track " << index << " of user " << user.id;
        return levels;
    }

    // Prints the track's first 100 ms and its settled level; fails the test unless the tone goes out and no
    // window of those 100 ms is louder than the settled level allows.
    static void expectTheToneFromTheStart(const char *track, const QList<double> &levels)
    {
        if (levels.size() < kSettledTo)
            return;
        QList<double> settled = levels.mid(kSettledFrom, kSettledTo - kSettledFrom);
        std::sort(settled.begin(), settled.end());
        const double settledLevel = settled.at(settled.size() / 2);
        std::printf("%s: first 100 ms", track);
        for (int i = 0; i < kFirst; ++i)
            std::printf(" %.0f", levels.at(i));
        std::printf(", settled %.1f (median of 1-3 s)\n", settledLevel);
        std::fflush(stdout);
        EXPECT_GT(settledLevel, kSentTone) << track << ": the tone goes out";
        for (int i = 0; i < kFirst; ++i)
            EXPECT_LE(levels.at(i), kLouderThanSettled * settledLevel) << track << ", window " << i;
    }
};

// Alice hosts with her tone on, which Carol's client then plays; Carol's tone has a pitch of its own, at 440 Hz
// (the processing takes a steady tone much higher for noise, and lowers it over its first half second). Carol
// joins by number with her microphone off and turns it on, the first track of her client; then the SFU ends
// her session and her client restores the meeting on a new one, with a new track. Both carry her tone from
// their first packet on.
TEST_F(MeetingNewMicrophoneTest, ANewTrackSendsTheToneAtItsProcessedLevelFromTheStart)
{
    auto alice = withTone(kAlice, 660);
    auto carol = withTone(kCarol, 440);
    velmora::testing::waitFor(service->sfuControl(u"meter"_s, {{u"user_id"_s, kCarol.id}}));
    const StartedMeeting meeting = host(*alice);
    joinsByNumber(*carol, meeting);
    carol->run(u"meeting-mic on"_s, kStep);
    expectTheToneFromTheStart("first unmute", levelsOfTrack(kCarol, 0));

    velmora::testing::waitFor(service->sfuControl(u"bye"_s, {{u"user_id"_s, kCarol.id}}));
    expectTheToneFromTheStart("after a restore", levelsOfTrack(kCarol, 1));
    EXPECT_FALSE(carol->logLinesWith(u"restore.done"_s).isEmpty());
}

} // namespace
} // namespace velmora::meeting_new_microphone_test
