#pragma once

// A WebSocket server of a test's own on 127.0.0.1: it records the connections it accepted and the text
// frames they sent, and the test sends through its sockets what it wants the client to receive.

#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWebSocket>
#include <QWebSocketServer>

namespace velmora::testing {

class FrameServer
{
public:
    FrameServer()
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QWebSocketServer::newConnection, [this] {
            while (QWebSocket *socket = server.nextPendingConnection()) {
                // The server hands the socket over; it goes with the server.
                socket->setParent(&server);
                connections.append(socket);
                ++accepted;
                QObject::connect(socket, &QWebSocket::textMessageReceived,
                                 [this](const QString &text) { received.append(text); });
            }
        });
    }

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }
    QWebSocket *latest() const { return connections.isEmpty() ? nullptr : connections.constLast(); }
    int openCount() const
    {
        int open = 0;
        for (QWebSocket *socket : connections)
            open += socket && socket->state() == QAbstractSocket::ConnectedState;
        return open;
    }

    QWebSocketServer server{QStringLiteral("frames"), QWebSocketServer::NonSecureMode};
    QList<QPointer<QWebSocket>> connections;
    QStringList received;
    int accepted = 0;
};

} // namespace velmora::testing
