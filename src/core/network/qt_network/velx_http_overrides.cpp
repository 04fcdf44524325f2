/*
 * Turns a FindProxy rule's text answer into the proxies Qt should use: queryProxy passes the
 * query's URL to the rule, and proxiesForDirective parses the reply. With no rule set, connections
 * go direct.
 */
#include "core/network/qt_network/velx_http_overrides.h"

#include <QUrl>

namespace velmora::network {

VelxHttpOverrides::VelxHttpOverrides(FindProxy findProxy)
    : m_findProxy(std::move(findProxy))
{
}

QList<QNetworkProxy> VelxHttpOverrides::queryProxy(const QNetworkProxyQuery &query)
{
    // A socket query can name a host and port without a scheme; port 443 is then presented to the
    // rule as https.
    QUrl url = query.url();
    if (url.scheme().isEmpty() && query.peerPort() == 443)
        url.setScheme(QStringLiteral("https"));
    return proxiesForDirective(m_findProxy ? m_findProxy(url) : QStringLiteral("DIRECT"));
}

void VelxHttpOverrides::install(FindProxy findProxy)
{
    // Qt takes ownership of the factory and deletes the one installed before.
    QNetworkProxyFactory::setApplicationProxyFactory(new VelxHttpOverrides(std::move(findProxy)));
}

QList<QNetworkProxy> VelxHttpOverrides::proxiesForDirective(const QString &directive)
{
    if (directive.startsWith(QLatin1String("PROXY "))) {
        // "PROXY myhost:8080" yields myhost and 8080; "PROXY myhost" has port -1 and falls through
        // to a direct connection.
        const QUrl proxy(QStringLiteral("http://") + directive.mid(6).trimmed());
        if (proxy.isValid() && !proxy.host().isEmpty() && proxy.port() > 0)
            // An HTTP proxy: requests in absolute form for http, CONNECT tunnels for https and WebSockets.
            return {QNetworkProxy(QNetworkProxy::HttpProxy, proxy.host(), quint16(proxy.port()))};
    }
    return {QNetworkProxy(QNetworkProxy::NoProxy)};
}

} // namespace velmora::network
