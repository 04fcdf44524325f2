/*
 * Holds the open room sockets in one list that every method shares, and sends each event to the
 * entries that match it. A socket enters through accept, gets its frames from publish and leaves
 * through its own disconnected signal, which runs forget. Closing is therefore in two steps: drop,
 * closeAll and reset ask sockets to close, and an entry goes when its signal arrives. Refused
 * sockets wait in a second list until they disconnect, so they are neither counted nor sent
 * events.
 */
#include "meeting_event_socket.h"

#include <QJsonDocument>
#include <QWebSocket>

#include <algorithm>

namespace velmora::testservice {

MeetingEventSocket::MeetingEventSocket(QObject *parent)
    : QObject(parent)
{
}

MeetingEventSocket::~MeetingEventSocket()
{
    // The sockets' signals must not reach a half-destroyed hub.
    for (const Connection &connection : std::as_const(m_connections))
        connection.socket->disconnect(this);
    for (const auto &socket : std::as_const(m_refused))
        socket->disconnect(this);
}

void MeetingEventSocket::accept(std::shared_ptr<QWebSocket> socket, qint64 roomId, qint64 userId)
{
    // The move below empties `socket`, so the pointer is taken first. The lambda captures it raw,
    // because a shared pointer there would let the socket's own connection keep it alive.
    QWebSocket *raw = socket.get();
    connect(raw, &QWebSocket::disconnected, this, [this, raw] { forget(raw); });
    m_connections.append({std::move(socket), roomId, userId});
    // Taken after the append so that the new socket counts: a second one for the same user and
    // room makes countOf return 2, and a peak of 1 becomes 2.
    m_mostAtOnce = std::max(m_mostAtOnce, countOf(roomId, userId));
    if (onConnection)
        onConnection(roomId, userId, true);
}

void MeetingEventSocket::refuse(std::shared_ptr<QWebSocket> socket, int closeCode)
{
    QWebSocket *raw = socket.get();
    connect(raw, &QWebSocket::disconnected, this, [this, raw] {
        const auto held = std::find_if(m_refused.begin(), m_refused.end(),
                                       [raw](const auto &s) { return s.get() == raw; });
        if (held == m_refused.end())
            return;
        std::shared_ptr<QWebSocket> last = std::move(*held);
        m_refused.erase(held);
        QMetaObject::invokeMethod(this, [last] {}, Qt::QueuedConnection);
    });
    // Listed before the close, since the handler above has to find the socket even if it
    // disconnects during that call.
    m_refused.append(std::move(socket));
    raw->close(QWebSocketProtocol::CloseCode(closeCode));
}

void MeetingEventSocket::publish(const MeetingEvent &event)
{
    const QString frame = QString::fromUtf8(
        QJsonDocument(QJsonObject{{"event", event.name}, {"data", event.data}}).toJson(QJsonDocument::Compact));
    // Iterates over a copy, so a socket that disconnects during a send can be erased by forget
    // without breaking the loop.
    const QList<Connection> connections = m_connections;
    for (const Connection &connection : connections) {
        if (connection.roomId == event.roomId && event.recipients.contains(connection.userId))
            connection.socket->sendTextMessage(frame);
    }
}

void MeetingEventSocket::forget(QWebSocket *socket)
{
    const auto it = std::find_if(m_connections.begin(), m_connections.end(),
                                 [socket](const Connection &c) { return c.socket.get() == socket; });
    if (it == m_connections.end())
        return;
    // Destroying the socket inside its own signal is not safe: let the event loop do it.
    std::shared_ptr<QWebSocket> held = std::move(it->socket);
    // The ids are copied out because the erase invalidates `it`; the callback comes last and sees
    // a list without this connection.
    const Open gone{it->roomId, it->userId};
    m_connections.erase(it);
    QMetaObject::invokeMethod(this, [held] {}, Qt::QueuedConnection);
    if (onConnection)
        onConnection(gone.roomId, gone.userId, false);
}

int MeetingEventSocket::drop(qint64 roomId, qint64 userId)
{
    int dropped = 0;
    const QList<Connection> connections = m_connections;
    for (const Connection &connection : connections) {
        if ((roomId == 0 || connection.roomId == roomId) && (userId == 0 || connection.userId == userId)) {
            connection.socket->close(QWebSocketProtocol::CloseCodeGoingAway);
            ++dropped;
        }
    }
    return dropped;
}

void MeetingEventSocket::closeAll()
{
    drop(0, 0);
}

void MeetingEventSocket::reset()
{
    closeAll();
    m_mostAtOnce = 0;
}

QList<MeetingEventSocket::Open> MeetingEventSocket::openConnections() const
{
    QList<Open> open;
    for (const Connection &connection : m_connections)
        open.append({connection.roomId, connection.userId});
    return open;
}

int MeetingEventSocket::countOf(qint64 roomId, qint64 userId) const
{
    return int(std::count_if(m_connections.begin(), m_connections.end(), [roomId, userId](const Connection &c) {
        return c.roomId == roomId && c.userId == userId;
    }));
}

} // namespace velmora::testservice
