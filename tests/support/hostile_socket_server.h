#pragma once

// A raw TCP server on 127.0.0.1 that plays a hostile WebSocket peer for the first upgrade requests it
// gets, and forwards every other connection (plain HTTP requests, later upgrades) to a real server on
// 127.0.0.1: the client meets the misbehaviour once and then the real service behind it.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

namespace velmora::testing {

class HostileSocketServer : public QObject
{
public:
    enum class Behaviour {
        silent,        // reads the upgrade request and never answers it
        wrongAccept,   // answers 101 with an accept key that does not match, then holds the connection
        oversizedFrame, // completes the handshake, then sends a text frame that announces frameBytes and
                        // streams its payload as fast as the client takes it
        endlessHeader   // answers 101, then sends header lines without end as fast as the client takes them
    };

    // `upgrades` are the behaviours of the first upgrade requests, in order; `forwardPort` is the port
    // the rest go to (0: they are closed).
    explicit HostileSocketServer(QList<Behaviour> upgrades, quint16 forwardPort = 0, qint64 frameBytes = 0);

    QString baseUrl() const;
    quint16 port() const { return m_server.serverPort(); }
    // Upgrade requests seen so far (hostile or forwarded).
    int upgradeCount() const { return m_upgrades; }
    // Frame bytes (header and payload) sent to clients by oversizedFrame.
    qint64 frameBytesSent() const { return m_frameBytesSent; }
    // Header bytes sent to clients by endlessHeader.
    qint64 headerBytesSent() const { return m_headerBytesSent; }

private:
    void accept(QTcpSocket *socket);
    void handle(QTcpSocket *socket, const QByteArray &head);
    void forward(QTcpSocket *socket, const QByteArray &head);
    void streamFrame(QTcpSocket *socket);
    void streamHeader(QTcpSocket *socket);

    QList<Behaviour> m_behaviours;
    quint16 m_forwardPort;
    qint64 m_frameBytes;
    QTcpServer m_server;
    int m_upgrades = 0;
    qint64 m_frameBytesSent = 0;
    qint64 m_headerBytesSent = 0;
};

} // namespace velmora::testing
