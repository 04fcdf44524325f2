#pragma once

// A raw HTTP server on 127.0.0.1 that answers every request with a scripted misbehaviour: a body cut off
// before its declared length, a connection reset mid-body, a body dripped a byte at a time, or a body
// that never ends. It reads the request's head and ignores its body. It serves on the thread that made
// it; HostileServerThread serves on one of its own.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

#include <sys/socket.h>

namespace velmora::testing {

class HostileServer : public QObject
{
public:
    enum class Behaviour {
        cutOff,        // the head, then the first part of the body, then the connection closes
        reset,         // the head, then the first part of the body, then the connection is reset
        drip,          // the head, then one body byte every few milliseconds, for ever
        flood,         // the head, then body bytes as fast as the client takes them, for ever
    };

    // `head` is sent as it stands (status line and headers, without the blank line that ends them);
    // `body` is what cutOff and reset send before they stop.
    HostileServer(Behaviour behaviour, QByteArray head, QByteArray body = {})
        : m_behaviour(behaviour)
        , m_head(std::move(head))
        , m_body(std::move(body))
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        m_port = m_server.serverPort();
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                accept(socket);
        });
    }

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    // Body bytes written to clients so far.
    qint64 bodyBytesSent() const { return m_sent; }
    // Client connections not yet closed.
    int openConnections() const { return m_open; }

private:
    void accept(QTcpSocket *socket)
    {
        socket->setParent(this);
        ++m_open;
        auto request = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
            const bool hadHead = request->contains("\r\n\r\n");
            request->append(socket->readAll());
            if (!hadHead && request->contains("\r\n\r\n"))
                answer(socket);
        });
        // In the server's context: its end disconnects this before the sockets, its children, go.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            --m_open;
            socket->deleteLater();
        });
    }

    void answer(QTcpSocket *socket)
    {
        socket->write(m_head + "\r\n\r\n");
        switch (m_behaviour) {
        case Behaviour::cutOff:
            write(socket, m_body);
            socket->disconnectFromHost(); // after the written bytes have gone out
            break;
        case Behaviour::reset:
            write(socket, m_body);
            socket->flush();
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            QTimer::singleShot(50, socket, [socket] {
                // A zero linger time makes the close a reset.
                const int fd = int(socket->socketDescriptor());
                const ::linger immediate{1, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &immediate, sizeof immediate);
                socket->abort();
            });
            break;
        case Behaviour::drip: {
            auto *timer = new QTimer(socket);
            connect(timer, &QTimer::timeout, socket, [this, socket] { write(socket, "x"); });
            timer->start(5);
            break;
        }
        case Behaviour::flood: {
            const auto fill = [this, socket] {
                while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 256 * 1024)
                    write(socket, QByteArray(64 * 1024, 'x'));
            };
            connect(socket, &QTcpSocket::bytesWritten, socket, fill);
            fill();
            break;
        }
        }
    }

    void write(QTcpSocket *socket, const QByteArray &bytes)
    {
        socket->write(bytes);
        m_sent += bytes.size();
    }

    Behaviour m_behaviour;
    QByteArray m_head;
    QByteArray m_body;
    QTcpServer m_server;
    quint16 m_port = 0;
    // Read by the test's thread while a HostileServerThread serves.
    std::atomic<qint64> m_sent = 0;
    std::atomic<int> m_open = 0;
};

// A HostileServer serving on a thread of its own, as a server in another process does: a flood goes on
// as fast as the client takes it whatever the test's thread is doing (on that thread, a client busy
// there would slow the server down with it).
class HostileServerThread
{
public:
    HostileServerThread(HostileServer::Behaviour behaviour, QByteArray head, QByteArray body = {})
    {
        m_thread.start();
        m_home.moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            &m_home, [&] { m_server = std::make_unique<HostileServer>(behaviour, std::move(head), std::move(body)); },
            Qt::BlockingQueuedConnection);
    }
    ~HostileServerThread()
    {
        // Made on its thread, it ends there, its sockets with it.
        QMetaObject::invokeMethod(&m_home, [this] { m_server.reset(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    HostileServerThread(const HostileServerThread &) = delete;
    HostileServerThread &operator=(const HostileServerThread &) = delete;

    // What HostileServer tells, read from the test's thread.
    QString baseUrl() const { return m_server->baseUrl(); }
    qint64 bodyBytesSent() const { return m_server->bodyBytesSent(); }
    int openConnections() const { return m_server->openConnections(); }

private:
    QThread m_thread;
    QObject m_home; // lives on the thread: what runs there is queued to it
    std::unique_ptr<HostileServer> m_server;
};

} // namespace velmora::testing
