#include "forwarding_proxy.h"

#include <QJsonArray>
#include <QNetworkProxy>
#include <QPointer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>

namespace velmora::testservice {
namespace {

constexpr qsizetype kMaxHeadSize = 64 * 1024;

// Carries one client connection: reads the first request head, then pipes bytes both ways.
class ProxyConnection : public QObject
{
public:
    using Record = std::function<void(ForwardingProxy::Entry)>;

    ProxyConnection(QTcpSocket *client, Record record)
        : m_client(client)
        , m_record(std::move(record))
    {
        // The server owned the socket until now. As a child of this object it is destroyed
        // together with it, in onClientClosed().
        client->setParent(this);
        connect(client, &QTcpSocket::readyRead, this, &ProxyConnection::onClientData);
        connect(client, &QTcpSocket::disconnected, this, &ProxyConnection::onClientClosed);
    }

private:
    void onClientData()
    {
        // The head has been handled, so these bytes are tunnel data or the rest of a request body.
        // They are queued until the upstream has connected, which keeps them behind the bytes sent
        // first.
        if (m_upstream) {
            if (m_tunnelOpen)
                m_upstream->write(m_client->readAll());
            else
                m_pending += m_client->readAll();
            return;
        }
        m_pending += m_client->readAll();
        const qsizetype headEnd = m_pending.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            // Without a blank line, 65536 bytes still wait for more; one byte beyond that is
            // answered with 431.
            if (m_pending.size() > kMaxHeadSize)
                fail("431 Request Header Fields Too Large");
            return;
        }
        const QByteArray head = m_pending.left(headEnd);
        QByteArray rest = m_pending.mid(headEnd + 4);
        m_pending.clear();

        QList<QByteArray> lines = head.split('\n');
        for (QByteArray &line : lines)
            line = line.trimmed();
        const QList<QByteArray> requestLine = lines.first().split(' ');
        if (requestLine.size() != 3) {
            fail("400 Bad Request");
            return;
        }
        const QByteArray method = requestLine.at(0);
        if (method == "CONNECT") {
            // The scheme is added only so that QUrl can split host:port. A target without a port
            // gives -1 and is refused, as is port 0.
            const QUrl target = QUrl(QStringLiteral("tcp://") + QString::fromLatin1(requestLine.at(1)));
            if (!target.isValid() || target.port() <= 0) {
                fail("400 Bad Request");
                return;
            }
            // Recorded before the upstream is tried, so a request that ends in 502 is counted too.
            m_record({QStringLiteral("connect"), QString::fromLatin1(requestLine.at(1)), QString(), QString()});
            openUpstream(quint16(target.port()), QByteArray(), true);
            m_pending = rest;
            return;
        }

        const QUrl url(QString::fromLatin1(requestLine.at(1)));
        // Only the absolute form passes: a bare "/path" has no scheme and gets 400, and so does an
        // https address, which has to come through CONNECT.
        if (url.scheme() != QLatin1String("http") || url.host().isEmpty()) {
            fail("400 Bad Request");
            return;
        }
        const int port = url.port(80);
        QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
        if (target.isEmpty())
            target = "/";
        if (url.hasQuery())
            target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
        m_record({QStringLiteral("http"), QStringLiteral("%1:%2").arg(url.host()).arg(port),
                  QString::fromLatin1(method), url.path()});

        QByteArray forwarded = method + ' ' + target + ' ' + requestLine.at(2) + "\r\n";
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray name = lines.at(i).left(lines.at(i).indexOf(':')).trimmed().toLower();
            if (name == "connection" || name == "proxy-connection" || name == "keep-alive"
                || name == "proxy-authorization")
                continue;
            forwarded += lines.at(i) + "\r\n";
        }
        // The client's own connection headers were left out above, so this one stands alone and
        // makes the upstream end the exchange by closing.
        forwarded += "Connection: close\r\n\r\n";
        openUpstream(quint16(port), forwarded + rest, false);
    }

    void openUpstream(quint16 port, QByteArray firstBytes, bool tunnel)
    {
        m_upstream = new QTcpSocket(this);
        // A proxy set for the whole application would otherwise apply to this socket as well.
        m_upstream->setProxy(QNetworkProxy::NoProxy);
        connect(m_upstream, &QTcpSocket::connected, this, [this, firstBytes, tunnel] {
            // Set for plain requests too: it means that the upstream is connected, whichever kind
            // of request opened it.
            m_tunnelOpen = true;
            if (tunnel)
                m_client->write("HTTP/1.1 200 Connection Established\r\n\r\n");
            else
                m_upstream->write(firstBytes);
            if (!m_pending.isEmpty())
                m_upstream->write(std::exchange(m_pending, {}));
        });
        connect(m_upstream, &QTcpSocket::readyRead, this, [this] { m_client->write(m_upstream->readAll()); });
        connect(m_upstream, &QTcpSocket::disconnected, this, [this] {
            // Passes on what is left before closing; disconnectFromHost() still sends the data
            // already written to the client.
            m_client->write(m_upstream->readAll());
            m_client->disconnectFromHost();
        });
        connect(m_upstream, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
            // Once connected, an error page would land in the middle of relayed bytes, so the
            // client's connection is just closed by the handler above.
            if (!m_tunnelOpen)
                fail("502 Bad Gateway");
        });
        m_upstream->connectToHost(QHostAddress::LocalHost, port);
    }

    void fail(const QByteArray &status)
    {
        m_client->write("HTTP/1.1 " + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        m_client->disconnectFromHost();
    }

    void onClientClosed()
    {
        if (m_upstream)
            m_upstream->disconnectFromHost();
        // This runs inside a signal of the client socket, which is a child of this object, so
        // deletion waits for the event loop.
        deleteLater();
    }

    QTcpSocket *m_client;
    QTcpSocket *m_upstream = nullptr;
    Record m_record;
    QByteArray m_pending;
    bool m_tunnelOpen = false;
};

} // namespace

ForwardingProxy::ForwardingProxy(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &ForwardingProxy::accept);
}

quint16 ForwardingProxy::listen(quint16 port)
{
    // With port 0 the system picks a free port, and the caller learns the real number from the
    // result.
    return m_server.listen(QHostAddress::LocalHost, port) ? m_server.serverPort() : 0;
}

void ForwardingProxy::accept()
{
    while (QTcpSocket *client = m_server.nextPendingConnection()) {
        // The connection has no parent and deletes itself when its client leaves. It can outlive
        // the proxy, hence the guarded pointer.
        new ProxyConnection(client, [self = QPointer<ForwardingProxy>(this)](Entry entry) {
            if (self)
                self->m_entries.append(std::move(entry));
        });
    }
}

QJsonObject ForwardingProxy::statsJson() const
{
    int http = 0;
    int tunnels = 0;
    QJsonArray entries;
    for (const Entry &entry : m_entries) {
        (entry.kind == QLatin1String("http") ? http : tunnels) += 1;
        entries.append(QJsonObject{
            {"kind", entry.kind}, {"target", entry.target}, {"method", entry.method}, {"path", entry.path}});
    }
    return QJsonObject{{"http_requests", http}, {"tunnels", tunnels}, {"entries", entries}};
}

} // namespace velmora::testservice
