#pragma once

#include "core/webrtc/peer_connection.h"
#include "core/webrtc/stats_report.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

namespace velmora::webrtc {

// What a connection's statistics count of what came from the SFU, counter by counter:
// - media: the packets of each incoming stream ("inbound-rtp" packetsReceived, by the stream's entry);
// - answers: the transport's own signs that the SFU is there, whatever media flow: the answers to the ICE consent
//   checks and the checks the SFU makes ("candidate-pair" responsesReceived and requestsReceived), the bytes that
//   came on each candidate pair (RTP and RTCP alike), and the RTCP reports about the streams we send
//   ("remote-inbound-rtp" roundTripTimeMeasurements).
struct SfuTrafficCounts
{
    QHash<QString, double> media;
    QHash<QString, double> answers;
};

// What grew between two readings. Each counter is compared with its own earlier value: one that is new (a stream
// that came, a candidate pair of an ICE restart) or lower than before (a stream made anew at a renegotiation) starts a
// new base and says nothing, and one that went (a member who left) is forgotten; a fall of a sum is never read as
// silence. Media that arrive are an answer of the SFU too.
struct SfuTrafficProgress
{
    bool media = false;
    bool answers = false;
};

SfuTrafficCounts sfuTrafficCounts(const StatsReport &report);
SfuTrafficProgress sfuTrafficProgress(const SfuTrafficCounts &before, const SfuTrafficCounts &after);

// The counts of `pc` now. A report that cannot be read counts nothing (its failure logged under `area`), which reads
// as no progress. Never throws.
QCoro::Task<SfuTrafficCounts> readSfuTraffic(PeerConnectionPtr pc, QString area);

} // namespace velmora::webrtc
