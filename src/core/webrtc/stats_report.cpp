/*
 * Reads JSON members of a statistics entry by their exact type, and picks a report's entries by
 * type, in report order.
 */
#include "core/webrtc/stats_report.h"

#include <cmath>

namespace velmora::webrtc {

double StatsEntry::number(const QString &key, double fallback) const
{
    const QJsonValue value = values.value(key);
    // A number held as text is not converted: it gives the fallback, as a missing key does.
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return fallback;
    return value.toDouble();
}

std::optional<QString> StatsEntry::text(const QString &key) const
{
    const QJsonValue value = values.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::vector<StatsEntry> entriesOfType(const StatsReport &report, const QString &type)
{
    std::vector<StatsEntry> result;
    for (const StatsEntry &entry : report) {
        if (entry.type == type)
            result.push_back(entry);
    }
    return result;
}

} // namespace velmora::webrtc
