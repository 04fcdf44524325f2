/*
 * Gives the shared event-socket loop its IM configuration: the address to connect to and the
 * settings for pings, limits and reconnecting.
 */
#include "features/im/application/realtime/im_event_socket.h"

#include "core/realtime/event_socket_url.h"

namespace velmora::im {

QUrl imRealtimeUrl(const QString &baseUrl, const QString &accessToken)
{
    // The token is passed as a plain name and value pair; this function does no escaping of its
    // own.
    return realtime::eventSocketUrl(baseUrl, QStringLiteral("/im/ws"), {{QStringLiteral("token"), accessToken}});
}

realtime::EventSocketSettings imEventSocketSettings()
{
    using namespace std::chrono_literals;
    return {
        .logArea = QStringLiteral("im_realtime"),
        .pingInterval = 20s,
        .pingWhileConnecting = true,
        .reconnectDelay = 2s,
        .socket = {.limits = {.maxIncomingMessageBytes = 4 * 1024 * 1024}, .handshakeTimeout = 30s},
        .failuresBeforeSessionCheck = 3,
        .logEveryAttempt = false,
    };
}

} // namespace velmora::im
