#include "core/network/qt_network/qt_web_socket_connection.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace velmora::network {

QtWebSocketConnection::QtWebSocketConnection(const QUrl &url, const WebSocketLimits &limits, Callbacks callbacks)
    : m_callbacks(std::move(callbacks))
{
    // Qt's defaults take frames and messages of up to 2 GiB.
    const quint64 limit = quint64(std::max<qint64>(0, limits.maxIncomingMessageBytes));
    m_socket.setMaxAllowedIncomingFrameSize(limit);
    m_socket.setMaxAllowedIncomingMessageSize(limit);
    QObject::connect(&m_socket, &QWebSocket::connected, &m_socket, [this] {
        if (!m_ended && m_callbacks.opened)
            m_callbacks.opened();
    });
    QObject::connect(&m_socket, &QWebSocket::textMessageReceived, &m_socket, [this](const QString &text) {
        if (!m_ended && m_callbacks.textReceived)
            m_callbacks.textReceived(text);
    });
    QObject::connect(&m_socket, &QWebSocket::binaryMessageReceived, &m_socket, [this](const QByteArray &) {
        if (!m_ended && m_callbacks.binaryReceived)
            m_callbacks.binaryReceived();
    });
    // A failed open emits errorOccurred and may or may not emit disconnected: both end the connection,
    // once, from the event loop (the owner may delete it inside `ended`).
    QObject::connect(&m_socket, &QWebSocket::disconnected, &m_socket, [this] { end(); }, Qt::QueuedConnection);
    QObject::connect(&m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), &m_socket,
                     [this](QAbstractSocket::SocketError) {
                         // A refused upgrade (a wrong answer, a header over Qt's cap of 800 KiB) is
                         // reported while the socket stays connected and reads on, buffering whatever
                         // the peer sends: a failed handshake ends the connection.
                         if (m_socket.state() == QAbstractSocket::ConnectingState)
                             m_socket.abort();
                         if (m_socket.state() == QAbstractSocket::UnconnectedState)
                             end();
                     },
                     Qt::QueuedConnection);
    m_socket.open(url);
}

QtWebSocketConnection::~QtWebSocketConnection()
{
    QObject::disconnect(&m_socket, nullptr, &m_socket, nullptr);
    m_socket.abort();
}

bool QtWebSocketConnection::isOpen() const
{
    return m_socket.state() == QAbstractSocket::ConnectedState;
}

bool QtWebSocketConnection::isOpening() const
{
    return !m_ended
        && (m_socket.state() == QAbstractSocket::ConnectingState || m_socket.state() == QAbstractSocket::HostLookupState);
}

bool QtWebSocketConnection::sendText(const QString &text)
{
    if (!isOpen())
        return false;
    m_socket.sendTextMessage(text);
    return true;
}

void QtWebSocketConnection::close()
{
    if (m_ended)
        return;
    if (m_socket.state() == QAbstractSocket::UnconnectedState) {
        // Nothing will come from the socket: end from the event loop.
        QTimer::singleShot(0, &m_socket, [this] { end(); });
        return;
    }
    m_socket.close();
}

void QtWebSocketConnection::abort()
{
    if (m_ended)
        return;
    m_socket.abort();
    // The socket may or may not say so: end from the event loop either way (end() runs once).
    QTimer::singleShot(0, &m_socket, [this] { end(); });
}

void QtWebSocketConnection::end()
{
    if (m_ended)
        return;
    m_ended = true;
    if (m_callbacks.ended)
        m_callbacks.ended();
}

} // namespace velmora::network
