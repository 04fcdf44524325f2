#pragma once

#include "core/webrtc/peer_connection.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace velmora::webrtc {

// Makes way for a remote offer: a connection that is neither stable nor waiting for the answer to its own
// offer rolls its local description back. A refused rollback is logged under `logArea`, not thrown: the
// offer applied next then fails on its own and takes its caller's recovery path. A null connection is left
// alone.
QCoro::Task<> rollBackForRemoteOffer(PeerConnectionPtr pc, QString logArea);

} // namespace velmora::webrtc
