#pragma once

#include "core/realtime/event_socket_loop.h"

#include <QString>
#include <QUrl>

namespace velmora::im {

// The event socket's address for the REST base URL: scheme "wss" for an "https" base and "ws" otherwise,
// the base's host and port, the path "/im/ws" and the single query parameter `token`.
QUrl imRealtimeUrl(const QString &baseUrl, const QString &accessToken);

// The IM event socket as a configuration of the one event-socket loop: a "ping" every 20 s from the
// start of each attempt, held while the connection opens; the next attempt 2 s after any close or
// failure; a handshake over 30 s (past the first ping, which waits for it) or a frame larger than any
// event (4 MiB: the largest event carries one message, and a message is never larger than a page of
// messages may be on the wire, the HTTP client's response limit) ends an attempt; after three attempts
// in a row that ended without a single frame, the session is checked. Log lines under "im_realtime",
// "connect" for the first attempt only.
realtime::EventSocketSettings imEventSocketSettings();

} // namespace velmora::im
