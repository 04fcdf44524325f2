#pragma once

// How loud a track is by its WebRTC statistics: the rules of the meeting peer's speaking poll.

#include "core/webrtc/stats_report.h"

#include <QHash>
#include <QString>

namespace velmora::meeting {

// Whether a statistics entry describes the track `trackId`: every entry does for an empty id; otherwise
// its "trackIdentifier" (or "trackId" without one) must equal the id when it is non-empty text, and an
// entry without such text belongs only when its type is "track".
bool statsReportBelongsToMediaTrack(const webrtc::StatsEntry &entry, const QString &trackId);

// The entries of a connection's report that belong to `trackId` (trimmed); none for an empty id. The
// report holds every member's entries, so one track's never falls back to the others'.
webrtc::StatsReport statsScopedToTrack(const webrtc::StatsReport &report, const QString &trackId);

// The last "totalAudioEnergy" of every entry seen, by "<id>|<type>", and the scores built on it.
class MeetingSpeechScorer
{
public:
    static constexpr double kEnergyFactor = 420;
    static constexpr qsizetype kCacheLimit = 96;

    // The energy gained since this entry was last scored, times 420, in 0..1; 0 without a finite
    // "totalAudioEnergy" (the cache is then left alone). The first score of an entry is 0. More than 96
    // cached entries empty the cache, which then keeps only this one.
    double energyDeltaScore(const webrtc::StatsEntry &entry);

    // The largest audio level (clamped to 0..1) or energy score of the entries of type "media-source",
    // "track", "outbound-rtp" or "inbound-rtp"; 0 when there is none.
    double maxSpeechScoreFromStats(const webrtc::StatsReport &report);

    void clear() { m_energyByReport.clear(); }
    qsizetype size() const { return m_energyByReport.size(); }

private:
    QHash<QString, double> m_energyByReport;
};

} // namespace velmora::meeting
