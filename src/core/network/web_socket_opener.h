#pragma once

// How the module opens a WebSocket: through the network library (core/network/http_backend.h), with a
// limit on what the peer may send and a time limit on the opening handshake.

#include "core/network/web_socket_connection.h"

#include <QUrl>

#include <chrono>
#include <memory>

namespace velmora::network {

struct WebSocketOptions
{
    WebSocketLimits limits;
    // From the call until the connection has opened (connect, TLS and the HTTP upgrade), on the time
    // source's clock: a peer that never answers the upgrade ends it when the time is up. A wrong
    // answer, or an answer whose header runs past the cap (800 KiB), ends it at once.
    std::chrono::milliseconds handshakeTimeout{30000};
};

// The connection to `url`; `ended` follows, from the event loop, when the handshake does not finish in
// time. nullptr when the network library cannot be opened. GUI thread only.
std::unique_ptr<WebSocketConnection> openWebSocket(const QUrl &url, const WebSocketOptions &options,
                                                   WebSocketConnection::Callbacks callbacks);

} // namespace velmora::network
