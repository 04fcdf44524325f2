/*
 * Turns a peer connection's statistics into one reading per counter and tells whether the counters
 * grew between two readings. readSfuTraffic() awaits the report and passes it to
 * sfuTrafficCounts(); a caller keeps the result and hands it with a later one, the older first, to
 * sfuTrafficProgress().
 */
#include "core/webrtc/sfu_traffic.h"

#include "core/log/log.h"

namespace velmora::webrtc {
namespace {

struct Counter
{
    QLatin1StringView type;
    QLatin1StringView field;
    bool media;
};

constexpr Counter kCounters[] = {
    {QLatin1StringView("inbound-rtp"), QLatin1StringView("packetsReceived"), true},
    {QLatin1StringView("candidate-pair"), QLatin1StringView("responsesReceived"), false},
    {QLatin1StringView("candidate-pair"), QLatin1StringView("requestsReceived"), false},
    {QLatin1StringView("candidate-pair"), QLatin1StringView("bytesReceived"), false},
    {QLatin1StringView("remote-inbound-rtp"), QLatin1StringView("roundTripTimeMeasurements"), false},
};

bool grew(const QHash<QString, double> &before, const QHash<QString, double> &after)
{
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const auto earlier = before.constFind(it.key());
        // With {a: 10} before and {a: 4, b: 7} after nothing grew: a fell and b has no base yet.
        if (earlier != before.cend() && it.value() > earlier.value())
            return true;
    }
    return false;
}

} // namespace

SfuTrafficCounts sfuTrafficCounts(const StatsReport &report)
{
    SfuTrafficCounts counts;
    for (const StatsEntry &entry : report) {
        for (const Counter &counter : kCounters) {
            // A field the entry lacks is left out, not counted as 0, which would make its first
            // value look like growth.
            if (entry.type != counter.type || !entry.values.contains(counter.field))
                continue;
            QHash<QString, double> &into = counter.media ? counts.media : counts.answers;
            // The field is part of the key because one candidate pair has three counters here.
            into.insert(entry.id + u'/' + counter.field, entry.number(counter.field));
        }
    }
    return counts;
}

SfuTrafficProgress sfuTrafficProgress(const SfuTrafficCounts &before, const SfuTrafficCounts &after)
{
    SfuTrafficProgress progress;
    progress.media = grew(before.media, after.media);
    progress.answers = progress.media || grew(before.answers, after.answers);
    return progress;
}

QCoro::Task<SfuTrafficCounts> readSfuTraffic(PeerConnectionPtr pc, QString area)
{
    try {
        auto reading = pc->getStats();
        const StatsReport report = co_await reading;
        co_return sfuTrafficCounts(report);
    } catch (const std::exception &failure) {
        log::write(area, u"sfu_traffic_stats_failed", {{"error", failure.what()}});
    }
    // Empty maps share no key with another reading, so the comparison after this one shows no
    // growth either.
    co_return SfuTrafficCounts{};
}

} // namespace velmora::webrtc
