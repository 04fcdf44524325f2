#pragma once

#include <QNetworkProxyFactory>

#include <functional>

namespace velmora::network {

// The process-wide proxy factory: every connection that Qt opens without an explicit proxy (the REST
// client's QNetworkAccessManager and every QWebSocket) asks it, and it answers with the proxy rule it was
// installed with (ClientHttpProxyRuntime's). Qt itself never asks for localhost and loopback addresses:
// those always go direct.
class VelxHttpOverrides : public QNetworkProxyFactory
{
public:
    using FindProxy = std::function<QString(const QUrl &)>;

    explicit VelxHttpOverrides(FindProxy findProxy);

    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override;

    // Installs a new instance as the application's proxy factory.
    static void install(FindProxy findProxy);

    // The proxies for a directive ("PROXY host:port" or "DIRECT").
    static QList<QNetworkProxy> proxiesForDirective(const QString &directive);

private:
    FindProxy m_findProxy;
};

} // namespace velmora::network
