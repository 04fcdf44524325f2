#pragma once

#include "core/state/providers.h"

#include <QJsonObject>

namespace velmora::im {

// The events of the IM event socket, in arrival order: each a JSON object {"event", "data"} as the
// service sent it. Built on first listen and kept; rebuilt when the access token changes and when
// invalidated (return to the foreground), which ends the previous build's connection. Signed out, no
// socket is opened. Connection problems never reach listeners: the socket reconnects by itself, and
// after a few attempts in a row that got nothing it checks the session through the REST side so that
// a revoked session ends in the kick.
extern const state::StreamProvider<QJsonObject> imRealtimeProvider;

} // namespace velmora::im
