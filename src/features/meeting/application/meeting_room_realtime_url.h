#pragma once

#include <QString>
#include <QUrl>

namespace velmora::meeting {

// The room event socket's address for the REST base URL: scheme "wss" for an "https" base and "ws"
// otherwise, the base's host, port and user information, the path "/meeting/ws" (the base's own path is
// dropped) and exactly the query parameters `token` and `room_id`.
QUrl meetingRoomRealtimeUrl(const QString &baseUrl, const QString &accessToken, qint64 roomId);

// The address without its query and user information, for log lines (the query carries the token).
QString meetingRoomRealtimeUrlForLog(const QUrl &url);

} // namespace velmora::meeting
