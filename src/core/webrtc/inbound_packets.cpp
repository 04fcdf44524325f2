/*
 * Adds up the packetsReceived numbers of the inbound-rtp entries in one freshly requested
 * statistics report.
 */
#include "core/webrtc/inbound_packets.h"

#include "core/log/log.h"
#include "core/webrtc/stats_report.h"

namespace velmora::webrtc {

QCoro::Task<double> inboundPacketsReceived(PeerConnectionPtr pc, QString area)
{
    // Stays 0 when awaiting the report throws, since adding starts only after the report has
    // arrived.
    double packets = 0;
    try {
        auto reading = pc->getStats();
        const StatsReport report = co_await reading;
        for (const StatsEntry &entry : entriesOfType(report, QStringLiteral("inbound-rtp")))
            packets += entry.number(QStringLiteral("packetsReceived"));
    } catch (const std::exception &failure) {
        log::write(area, u"media_flow_stats_failed", {{"error", failure.what()}});
    }
    co_return packets;
}

} // namespace velmora::webrtc
