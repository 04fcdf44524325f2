#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

namespace velmora::testservice {

// A small forwarding HTTP proxy for the proxy tests. It takes requests in absolute form
// ("GET http://host:port/path") and CONNECT tunnels ("CONNECT host:port"), counts them, and forwards
// each to the same port on 127.0.0.1 whatever host it names: it never connects anywhere else, and it
// lets tests use host names that nothing else resolves. One request per client connection: the
// forwarded request asks the upstream to close, so every request passing through is seen and counted.
class ForwardingProxy : public QObject
{
    Q_OBJECT
public:
    struct Entry
    {
        QString kind; // "http" or "connect"
        QString target; // host:port as the client named it
        QString method;
        QString path;
    };

    explicit ForwardingProxy(QObject *parent = nullptr);

    // The port listened on, 0 on failure.
    quint16 listen(quint16 port);

    QJsonObject statsJson() const;
    void reset() { m_entries.clear(); }

private:
    void accept();

    QTcpServer m_server;
    QList<Entry> m_entries;
};

} // namespace velmora::testservice
