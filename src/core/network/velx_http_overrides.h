#pragma once

#include <QNetworkProxyFactory>

namespace velmora::network {

// The process-wide proxy factory: every connection that Qt opens without an explicit proxy (the REST
// client's QNetworkAccessManager and every QWebSocket) asks it, and it answers with the rule of
// ClientHttpProxyRuntime. Qt itself never asks for localhost and loopback addresses: those always go
// direct. Holds no state.
class VelxHttpOverrides : public QNetworkProxyFactory
{
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override;

    // Installs a new instance as the application's proxy factory.
    static void install();

    // The proxies for a directive ("PROXY host:port" or "DIRECT").
    static QList<QNetworkProxy> proxiesForDirective(const QString &directive);
};

} // namespace velmora::network
