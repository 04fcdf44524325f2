#pragma once

#include "core/webrtc/peer_connection.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace velmora::webrtc {

// The packets `pc` has received so far on all its incoming streams, from its statistics: what tells media that
// arrive from a transport that only claims to be up. A report that cannot be read counts as none, its failure logged
// under `area`; a watcher that compares two counts then sees no packets arrive. Never throws.
QCoro::Task<double> inboundPacketsReceived(PeerConnectionPtr pc, QString area);

} // namespace velmora::webrtc
