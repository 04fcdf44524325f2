#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>
#include <vector>

namespace velmora::webrtc {

// One statistics object of the standard report ("outbound-rtp", "inbound-rtp", "media-source", ...):
// only the members the library had values for appear in `values`, under their standard names
// ("audioLevel", "totalAudioEnergy", "trackIdentifier", "framesDecoded", ...).
struct StatsEntry
{
    QString id;
    QString type;
    double timestampUs = 0;
    QJsonObject values;

    // A finite number under `key`, else `fallback`.
    double number(const QString &key, double fallback = 0) const;
    // Text under `key`, else none.
    std::optional<QString> text(const QString &key) const;
};

using StatsReport = std::vector<StatsEntry>;

// The entries of `report` of the given type.
std::vector<StatsEntry> entriesOfType(const StatsReport &report, const QString &type);

} // namespace velmora::webrtc
