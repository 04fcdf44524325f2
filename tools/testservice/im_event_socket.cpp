/*
 * Keeps the open event sockets of signed-in users and sends them events as JSON text. accept()
 * files a socket under its user, publish() reaches the connections of an event's recipients, and
 * the socket's disconnected signal leads to forget(), which takes it out again. A user counts as
 * online while at least one connection is listed, and the watchers hear only of the first arrival
 * and the last departure.
 */
#include "im_event_socket.h"

#include <QJsonDocument>
#include <QWebSocket>

#include <algorithm>

namespace velmora::testservice {
namespace {

// Sent when the token is missing, unknown or revoked.
constexpr auto kRefusedToken = QWebSocketProtocol::CloseCode(4401);

} // namespace

ImEventSocket::ImEventSocket(Watchers watchers, QObject *parent)
    : QObject(parent)
    , m_watchers(std::move(watchers))
{
}

ImEventSocket::~ImEventSocket()
{
    // The sockets' signals must not reach a half-destroyed hub.
    for (const Connection &connection : std::as_const(m_connections))
        connection.socket->disconnect(this);
    for (const auto &socket : std::as_const(m_refused))
        socket->disconnect(this);
}

void ImEventSocket::accept(std::shared_ptr<QWebSocket> socket, std::optional<qint64> userId)
{
    QWebSocket *raw = socket.get();
    if (!userId) {
        connect(raw, &QWebSocket::disconnected, this, [this, raw] {
            m_refused.removeIf([raw](const auto &held) { return held.get() == raw; });
        });
        // The hub holds the refused socket until it has disconnected; otherwise it could be
        // destroyed at the end of this call, before the close frame is out.
        m_refused.append(std::move(socket));
        raw->close(kRefusedToken, QStringLiteral("token_invalid"));
        return;
    }
    // Frames from the client ("ping") need no answer.
    connect(raw, &QWebSocket::disconnected, this, [this, raw] { forget(raw); });
    // Counted before the append: 0 means that the user was offline until now. A second device
    // finds 1 and causes no presence event.
    const bool first = connectionCount(*userId) == 0;
    m_connections.append({std::move(socket), *userId});
    send(raw, QStringLiteral("connected"), QJsonObject{{"user_id", *userId}});
    if (first)
        tellPresence(*userId, true);
}

void ImEventSocket::send(QWebSocket *socket, const QString &name, const QJsonObject &data)
{
    const QJsonObject envelope{{"event", name}, {"data", data}};
    socket->sendTextMessage(QString::fromUtf8(QJsonDocument(envelope).toJson(QJsonDocument::Compact)));
}

void ImEventSocket::publish(const ImEvent &event)
{
    // Loops over a copy, because a socket that disconnects during a send would have forget()
    // change m_connections. The copy also keeps the sockets alive meanwhile.
    const QList<Connection> connections = m_connections;
    for (const Connection &connection : connections) {
        if (event.recipients.contains(connection.userId))
            send(connection.socket.get(), event.name, event.data);
    }
}

void ImEventSocket::forget(QWebSocket *socket)
{
    const auto it = std::find_if(m_connections.begin(), m_connections.end(),
                                 [socket](const Connection &c) { return c.socket.get() == socket; });
    if (it == m_connections.end())
        return;
    // Read now, since erasing the entry invalidates the iterator.
    const qint64 userId = it->userId;
    // Destroying the socket inside its own signal is not safe: let the event loop do it.
    std::shared_ptr<QWebSocket> held = std::move(it->socket);
    m_connections.erase(it);
    QMetaObject::invokeMethod(this, [held] {}, Qt::QueuedConnection);
    // The entry is already gone, so 0 means that the last connection closed. With two open, the
    // first to close leaves 1 and nothing is announced.
    if (connectionCount(userId) == 0)
        tellPresence(userId, false);
}

void ImEventSocket::tellPresence(qint64 userId, bool online)
{
    QList<qint64> watchers = m_watchers ? m_watchers(userId) : QList<qint64>();
    // The user's own connections are not told of their own presence, even if the watcher list
    // names them.
    watchers.removeAll(userId);
    publish(ImEvent{QStringLiteral("peer_presence"), QJsonObject{{"user_id", userId}, {"online", online}}, watchers});
}

int ImEventSocket::dropUser(qint64 userId)
{
    int dropped = 0;
    const QList<Connection> connections = m_connections;
    for (const Connection &connection : connections) {
        if (connection.userId == userId) {
            // This only starts the close. The entry leaves m_connections through forget() when the
            // socket reports that it has disconnected, so the result counts the closes requested.
            connection.socket->close(QWebSocketProtocol::CloseCodeGoingAway);
            ++dropped;
        }
    }
    return dropped;
}

int ImEventSocket::revokeSession(qint64 userId, const QString &message)
{
    // The message has to go out before dropUser() starts the close, as no text can follow the
    // close frame.
    const QList<Connection> connections = m_connections;
    for (const Connection &connection : connections) {
        if (connection.userId == userId)
            send(connection.socket.get(), QStringLiteral("session_revoked"), QJsonObject{{"message", message}});
    }
    return dropUser(userId);
}

void ImEventSocket::closeAll()
{
    const QList<Connection> connections = m_connections;
    for (const Connection &connection : connections)
        connection.socket->close(QWebSocketProtocol::CloseCodeGoingAway);
}

int ImEventSocket::connectionCount(qint64 userId) const
{
    return int(std::count_if(m_connections.begin(), m_connections.end(),
                             [userId](const Connection &c) { return c.userId == userId; }));
}

} // namespace velmora::testservice
