/*
 * Supplies what the shared event-socket loop needs for a meeting room: an address made from the
 * base URL, token and room id, and a settings object. Neither function keeps state or opens a
 * connection.
 */
#include "features/meeting/application/meeting_room_event_socket.h"

#include "core/realtime/event_socket_url.h"

namespace velmora::meeting {

QUrl meetingRoomRealtimeUrl(const QString &baseUrl, const QString &accessToken, qint64 roomId)
{
    return realtime::eventSocketUrl(baseUrl, QStringLiteral("/meeting/ws"),
                                    {{QStringLiteral("token"), accessToken},
                                     {QStringLiteral("room_id"), QString::number(roomId)}});
}

// The reopened event has the same "event" and "data" shape as the others, so meetingReadRoomEvent
// finds it in its table, and its empty data still passes the object check there.
realtime::EventSocketSettings meetingRoomEventSocketSettings()
{
    using namespace std::chrono_literals;
    // The default limits: room events are small, and a handshake that never finishes ends the attempt.
    return {.logArea = QStringLiteral("meeting_realtime"),
            .pingInterval = 25s,
            .pingWhileConnecting = false,
            .reconnectDelay = 2s,
            .socket = network::WebSocketOptions(),
            .failuresBeforeSessionCheck = 0,
            .logEveryAttempt = true,
            .reopenedEvent = QJsonObject{{QStringLiteral("event"), kMeetingSocketReopenedEvent},
                                         {QStringLiteral("data"), QJsonObject()}}};
}

} // namespace velmora::meeting
