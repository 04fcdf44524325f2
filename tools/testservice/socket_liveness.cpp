#include "socket_liveness.h"

#include <QWebSocket>

#include <algorithm>

namespace velmora::testservice {

SocketLiveness::SocketLiveness(Timings timings, QObject *parent)
    : QObject(parent)
    , m_timings(timings)
{
    m_ticks.setInterval(m_timings.tick);
    connect(&m_ticks, &QTimer::timeout, this, &SocketLiveness::tick);
}

void SocketLiveness::watch(QWebSocket *socket)
{
    connect(socket, &QWebSocket::pong, this, [this, socket] { heard(socket); });
    connect(socket, &QWebSocket::textFrameReceived, this, [this, socket] { heard(socket); });
    connect(socket, &QWebSocket::binaryFrameReceived, this, [this, socket] { heard(socket); });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] { forget(socket); });
    connect(socket, &QObject::destroyed, this, [this, socket] { forget(socket); });
    m_watched.push_back({.socket = socket});
    if (!m_ticks.isActive())
        m_ticks.start();
}

void SocketLiveness::heard(QWebSocket *socket)
{
    const auto it = std::find_if(m_watched.begin(), m_watched.end(),
                                 [socket](const Watched &watched) { return watched.socket == socket; });
    if (it != m_watched.end())
        it->idle = {};
}

void SocketLiveness::forget(QWebSocket *socket)
{
    std::erase_if(m_watched, [socket](const Watched &watched) { return !watched.socket || watched.socket == socket; });
    if (m_watched.empty())
        m_ticks.stop();
}

void SocketLiveness::tick()
{
    // One tick counts as one tick's time however late it comes: the time the service stood still is nobody's
    // silence, and the pongs that wait in its buffers are read before anyone is judged on the next tick.
    std::vector<QPointer<QWebSocket>> silent;
    for (Watched &watched : m_watched) {
        if (!watched.socket)
            continue;
        watched.idle += m_timings.tick;
        if (watched.idle >= m_timings.idleLimit) {
            silent.push_back(watched.socket);
            continue;
        }
        watched.sincePing += m_timings.tick;
        if (watched.sincePing >= m_timings.pingInterval) {
            watched.sincePing = {};
            watched.socket->ping();
        }
    }
    // Each abort is heard by the socket's owner at once, which may close or open other sockets meanwhile.
    for (const QPointer<QWebSocket> &socket : silent) {
        if (socket)
            socket->abort();
    }
}

} // namespace velmora::testservice
