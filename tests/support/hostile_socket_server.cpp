/*
 * Plays scripted WebSocket misbehaviour over raw TCP and tunnels the other connections to a local
 * port. An accepted socket is read up to the blank line that ends its HTTP head, then handle()
 * picks the next behaviour for an upgrade or passes the socket to forward(). The two streaming
 * behaviours keep topping up the socket's write buffer from its bytesWritten signal, so the event
 * loop must run for them to progress.
 */
#include "support/hostile_socket_server.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QTcpSocket>
#include <QtEndian>

#include <memory>

namespace velmora::testing {
namespace {

// `name` must be given in lower case, since just the line's own name is lowered. Trimming also
// removes the '\r' that splitting at '\n' leaves; a missing header gives an empty array.
QByteArray headerValue(const QByteArray &head, const QByteArray &name)
{
    for (const QByteArray &line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

QByteArray acceptKey(const QByteArray &key)
{
    return QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
}

// A server's text frame header (unmasked, one frame) announcing `length` payload bytes.
QByteArray textFrameHeader(qint64 length)
{
    QByteArray header;
    // FIN with the text opcode, then 127 for a 64-bit length, which fills the eight bytes from
    // offset 2 in big-endian order: 1 MiB ends in 00 10 00 00.
    header.append(char(0x81));
    header.append(char(127));
    header.resize(10);
    qToBigEndian<quint64>(quint64(length), header.data() + 2);
    return header;
}

} // namespace

HostileSocketServer::HostileSocketServer(QList<Behaviour> upgrades, quint16 forwardPort, qint64 frameBytes)
    : m_behaviours(std::move(upgrades))
    , m_forwardPort(forwardPort)
    , m_frameBytes(frameBytes)
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is drained.
        while (QTcpSocket *socket = m_server.nextPendingConnection())
            accept(socket);
    });
}

QString HostileSocketServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

void HostileSocketServer::accept(QTcpSocket *socket)
{
    socket->setParent(this);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // The request's head decides what happens; what comes after it is left in the socket.
    auto head = std::make_shared<QByteArray>();
    // The handle is shared because the lambda is built before connect() returns the connection it
    // later cuts.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head, connection] {
        // Reading single bytes stops exactly behind the blank line, so later bytes stay unread for
        // forward(). An incomplete head waits for the next readyRead.
        while (!head->contains("\r\n\r\n") && socket->bytesAvailable() > 0)
            head->append(socket->read(1));
        if (!head->contains("\r\n\r\n"))
            return;
        // Must come before handle(), or this slot would still run beside the ones forward()
        // connects.
        disconnect(*connection);
        handle(socket, *head);
    });
}

void HostileSocketServer::handle(QTcpSocket *socket, const QByteArray &head)
{
    const bool upgrade = headerValue(head, "upgrade").toLower() == "websocket";
    if (!upgrade) {
        forward(socket, head);
        return;
    }
    // Counted even when forwarded: with two behaviours, the third upgrade gets index 2 and goes on
    // to the real server.
    const int index = m_upgrades++;
    if (index >= m_behaviours.size()) {
        forward(socket, head);
        return;
    }
    const QByteArray key = headerValue(head, "sec-websocket-key");
    switch (m_behaviours[index]) {
    case Behaviour::silent:
        break;
    case Behaviour::wrongAccept:
        socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                      "Sec-WebSocket-Accept: " + acceptKey(key + "x") + "\r\n\r\n");
        break;
    case Behaviour::oversizedFrame:
        socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                      "Sec-WebSocket-Accept: " + acceptKey(key) + "\r\n\r\n");
        streamFrame(socket);
        break;
    case Behaviour::endlessHeader:
        // No blank line follows, so the client's header parsing stays open for streamHeader().
        socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n");
        streamHeader(socket);
        break;
    }
}

void HostileSocketServer::forward(QTcpSocket *socket, const QByteArray &head)
{
    if (m_forwardPort == 0) {
        socket->abort();
        return;
    }
    auto *upstream = new QTcpSocket(socket);
    connect(upstream, &QTcpSocket::readyRead, socket, [socket, upstream] { socket->write(upstream->readAll()); });
    connect(socket, &QTcpSocket::readyRead, upstream, [socket, upstream] { upstream->write(socket->readAll()); });
    connect(upstream, &QTcpSocket::disconnected, socket, [socket] { socket->disconnectFromHost(); });
    connect(socket, &QTcpSocket::disconnected, upstream, [upstream] { upstream->disconnectFromHost(); });
    // The head was already taken out of the socket, so it is written again here, ahead of what is
    // still unread.
    connect(upstream, &QTcpSocket::connected, socket, [socket, upstream, head] {
        upstream->write(head + socket->readAll());
    });
    upstream->connectToHost(QHostAddress::LocalHost, m_forwardPort);
}

void HostileSocketServer::streamFrame(QTcpSocket *socket)
{
    const QByteArray header = textFrameHeader(m_frameBytes);
    socket->write(header);
    m_frameBytesSent += header.size();
    // Shared because connect() copies the lambda: the direct call and the slot must draw on one
    // remaining count.
    auto left = std::make_shared<qint64>(m_frameBytes);
    const auto fill = [this, socket, left] {
        // Caps the queue near 256 KiB, so a huge frame is not built in memory. A payload of 150
        // KiB goes out as 64, 64 and 22 KiB.
        while (*left > 0 && socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 256 * 1024) {
            const qint64 chunk = std::min<qint64>(*left, 64 * 1024);
            socket->write(QByteArray(chunk, 'x'));
            *left -= chunk;
            m_frameBytesSent += chunk;
        }
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, fill);
    fill();
}

void HostileSocketServer::streamHeader(QTcpSocket *socket)
{
    // A line is 11 + 51 + 2 = 64 bytes, so a block is 64 KiB.
    const QByteArray lines = QByteArray("X-Padding: " + QByteArray(51, 'x') + "\r\n").repeated(1024);
    const auto fill = [this, socket, lines] {
        while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 256 * 1024) {
            socket->write(lines);
            m_headerBytesSent += lines.size();
        }
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, fill);
    fill();
}

} // namespace velmora::testing
