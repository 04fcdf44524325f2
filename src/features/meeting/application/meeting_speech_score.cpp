/*
 * Turns WebRTC statistics into a loudness score from 0 to 1. One part narrows a connection's
 * report to the entries of a single track; the scorer then takes the largest value its accepted
 * entries give, either the reported audio level or the energy gained since the entry was last
 * seen. That gain needs state kept between calls, so a score depends on what the same scorer was
 * given before.
 */
#include "features/meeting/application/meeting_speech_score.h"

#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace velmora::meeting {
namespace {

// A missing key reads as an undefined value, which is not a double, so it takes the fallback just
// as text or a non-finite number does.
double finiteOr(const QJsonValue &value, double fallback)
{
    return value.isDouble() && std::isfinite(value.toDouble()) ? value.toDouble() : fallback;
}

bool isScoredType(const QString &type)
{
    return type == u"media-source" || type == u"track" || type == u"outbound-rtp" || type == u"inbound-rtp";
}

} // namespace

bool statsReportBelongsToMediaTrack(const webrtc::StatsEntry &entry, const QString &trackId)
{
    if (trackId.isEmpty())
        return true;
    // The presence of "trackIdentifier" decides, not its content: when it is there but empty,
    // "trackId" is not consulted and the entry's type settles the answer.
    const QJsonValue identifier = entry.values.contains(u"trackIdentifier"_qs) ? entry.values.value(u"trackIdentifier"_qs)
                                                                             : entry.values.value(u"trackId"_qs);
    if (identifier.isString() && !identifier.toString().isEmpty())
        return identifier.toString() == trackId;
    return entry.type == u"track";
}

webrtc::StatsReport statsScopedToTrack(const webrtc::StatsReport &report, const QString &trackId)
{
    const QString id = trackId.trimmed();
    webrtc::StatsReport scoped;
    // Must stop here, because statsReportBelongsToMediaTrack() accepts every entry for an empty id
    // and would let the whole report through.
    if (id.isEmpty())
        return scoped;
    for (const webrtc::StatsEntry &entry : report) {
        if (statsReportBelongsToMediaTrack(entry, id))
            scoped.push_back(entry);
    }
    return scoped;
}

double MeetingSpeechScorer::energyDeltaScore(const webrtc::StatsEntry &entry)
{
    const QJsonValue energy = entry.values.value(u"totalAudioEnergy"_qs);
    if (!energy.isDouble() || !std::isfinite(energy.toDouble()))
        return 0;
    const double current = energy.toDouble();
    const QString key = entry.id + u'|' + entry.type;
    // With no earlier value the default is the current one, so the gain is 0 and not the energy of
    // the whole call so far.
    const double previous = m_energyByReport.value(key, current);
    m_energyByReport.insert(key, current);
    if (m_energyByReport.size() > kCacheLimit) {
        m_energyByReport.clear();
        // Emptying the cache makes the other entries count as new, so each scores 0 from energy
        // once more.
        m_energyByReport.insert(key, current);
    }
    // A rise from 0.010 to 0.011 gives 0.001 * 420 = 0.42, and a gain of about 0.0024 already
    // reaches 1. A counter that fell, as after a restart, gives 0.
    return std::clamp(std::max(0.0, current - previous) * kEnergyFactor, 0.0, 1.0);
}

double MeetingSpeechScorer::maxSpeechScoreFromStats(const webrtc::StatsReport &report)
{
    double score = 0;
    for (const webrtc::StatsEntry &entry : report) {
        if (!isScoredType(entry.type))
            continue;
        const double level = std::clamp(finiteOr(entry.values.value(u"audioLevel"_qs), 0.0), 0.0, 1.0);
        // The energy score is taken even when the level is already 1, since the call also stores
        // the value that the next gain is measured from.
        score = std::max({score, level, energyDeltaScore(entry)});
    }
    return score;
}

} // namespace velmora::meeting
