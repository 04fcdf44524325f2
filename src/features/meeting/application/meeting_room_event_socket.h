#pragma once

#include "core/realtime/event_socket_loop.h"

#include <QString>
#include <QUrl>

namespace velmora::meeting {

// The event the room's stream holds after the socket opened again: the client's own, not the service's.
inline constexpr QLatin1StringView kMeetingSocketReopenedEvent{"meeting_socket_reopened"};

// The room event socket's address for the REST base URL: scheme "wss" for an "https" base and "ws"
// otherwise, the base's host, port and user information, the path "/meeting/ws" (the base's own path is
// dropped) and exactly the query parameters `token` and `room_id`.
QUrl meetingRoomRealtimeUrl(const QString &baseUrl, const QString &accessToken, qint64 roomId);

// The room event socket as a configuration of the one event-socket loop: a "ping" every 25 s from the
// start of each attempt, dropped while the connection is not open yet; the next attempt 2 s after any
// close or failure; the default frame and handshake limits (room events are small); no session check.
// Log lines under "meeting_realtime", "connect" for every attempt. Each reopening adds the event
// kMeetingSocketReopenedEvent (with empty data) to the stream.
realtime::EventSocketSettings meetingRoomEventSocketSettings();

} // namespace velmora::meeting
