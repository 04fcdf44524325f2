#pragma once

// The SFU's signalling socket: its URL for a session and how the module opens it.

#include "core/network/web_socket_connection.h"
#include "core/state/providers.h"

#include <QUrl>

#include <functional>
#include <memory>

namespace velmora::webrtc {

// The session's `wsUrl` with "token" set to `token` in its query (an earlier "token" is replaced, every
// other parameter kept). Nothing else identifies the client: no header, subprotocol or cookie.
QUrl sfuSocketUrl(const QString &wsUrl, const QString &token);

// Opens one signalling socket to `url` with the given callbacks (network/web_socket_connection.h); never
// nullptr unless the network library cannot be opened. It sets no time limit the engines rely on: each
// bounds its own wait for `opened`.
using SfuSocketOpener = std::function<std::unique_ptr<network::WebSocketConnection>(
    const QUrl &url, network::WebSocketConnection::Callbacks callbacks)>;

// The module's opener: a WebSocket client connection without subprotocols or extra headers, which logs
// "[sfu_ws] socket closed" with the host and path (never the query, which holds the token) when it ends.
std::unique_ptr<network::WebSocketConnection> openImSfuWebSocket(const QUrl &url,
                                                                 network::WebSocketConnection::Callbacks callbacks);

// The opener both media engines use; tests override it with a scripted socket.
extern const state::Provider<SfuSocketOpener> sfuSocketOpenerProvider;

} // namespace velmora::webrtc
