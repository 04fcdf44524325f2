/*
 * Decides, for a URL, whether to connect directly or through a proxy, and answers with a
 * directive, "DIRECT" or "PROXY host:port". The settings last given to set are kept in the object;
 * resolveFindProxy reads them at each call and turns to the environment variables when they do not
 * decide. Typed text goes through the same parsing when it is checked and when it is stored, so an
 * address that addressProblem rejects is not kept.
 */
#include "core/network/client_http_proxy_runtime.h"

#include "core/log/log.h"
#include "core/storage/preferences_store.h"

#include <QStringList>

namespace velmora::network {
namespace {

QByteArray processEnvironment(const char *name)
{
    return qgetenv(name);
}

// host:port of an environment proxy value ("http://proxy:3128", "proxy:3128", "proxy"), port 1080
// when none is given; "" when there is no usable host.
QString environmentProxyHostPort(QString value)
{
    value = value.trimmed();
    if (value.isEmpty())
        return {};
    // Without a scheme, QUrl would take "proxy" in "proxy:3128" for the scheme.
    if (!value.contains(QLatin1String("://")))
        value.prepend(QLatin1String("http://"));
    const QUrl url(value);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    const QString host = url.host().contains(QLatin1Char(':')) ? QLatin1Char('[') + url.host() + QLatin1Char(']')
                                                              : url.host();
    return host + QLatin1Char(':') + QString::number(url.port(1080));
}

bool excludedByNoProxy(const QString &host, const QByteArray &noProxy)
{
    for (QString entry : QString::fromLatin1(noProxy).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        entry = entry.trimmed().toLower();
        if (entry.isEmpty())
            continue;
        if (entry == QLatin1String("*"))
            return true;
        // A leading dot changes nothing: ".example.com" and "example.com" both cover example.com
        // and api.example.com. The dot put back in the suffix test keeps badexample.com out.
        if (entry.startsWith(QLatin1Char('.')))
            entry.remove(0, 1);
        if (host == entry || host.endsWith(QLatin1Char('.') + entry))
            return true;
    }
    return false;
}

QByteArray firstSet(const ClientHttpProxyRuntime::EnvironmentLookup &lookup, const char *lower, const char *upper)
{
    const QByteArray value = lookup(lower);
    // A variable that is set but empty counts as unset, so the upper-case name is tried next.
    return value.isEmpty() ? lookup(upper) : value;
}

} // namespace

ClientHttpProxyRuntime &ClientHttpProxyRuntime::instance()
{
    static ClientHttpProxyRuntime runtime;
    return runtime;
}

void ClientHttpProxyRuntime::apply(const storage::PreferencesStore &store)
{
    set(store.clientProxyBypassSystem(), store.clientProxyUseCustom(), store.clientProxyAddress());
}

void ClientHttpProxyRuntime::set(bool bypassSystem, bool useCustom, const QString &typedAddress)
{
    m_bypassSystem = bypassSystem;
    m_useCustom = useCustom;
    m_hostAndPort = parseClientProxyHostPort(typedAddress);
    if (!m_hostAndPort.isEmpty() && addressProblem(typedAddress)) {
        // A directive without a port would break every connection; let the environment decide instead.
        log::write(u"network", u"proxy_address_unusable");
        m_hostAndPort.clear();
    }
}

QString ClientHttpProxyRuntime::parseClientProxyHostPort(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    const QUrl url(trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty()) {
        const QString host = url.host().contains(QLatin1Char(':')) ? QLatin1Char('[') + url.host() + QLatin1Char(']')
                                                                  : url.host();
        return host + QLatin1Char(':') + QString::number(url.port(scheme == QLatin1String("https") ? 443 : 80));
    }
    return trimmed;
}

std::optional<ClientHttpProxyRuntime::AddressProblem> ClientHttpProxyRuntime::addressProblem(const QString &text)
{
    const QString hostAndPort = parseClientProxyHostPort(text);
    // An empty address is no problem: it means no custom proxy.
    if (hostAndPort.isEmpty())
        return std::nullopt;
    if (hostAndPort.contains(QLatin1Char('/')) || hostAndPort.contains(QLatin1Char(' ')))
        return AddressProblem::invalidAddress;
    // Only an explicit port of 1 to 65535 is usable ("host:" and "host:0" are no port to connect to).
    const qsizetype colon = hostAndPort.lastIndexOf(QLatin1Char(':'));
    // A closing bracket at the end means the last colon lies inside an IPv6 address: "[::1]" has
    // no port.
    if (colon < 0 || hostAndPort.endsWith(QLatin1Char(']')) || colon + 1 == hostAndPort.size())
        return AddressProblem::missingPort;
    bool ok = false;
    const int port = hostAndPort.mid(colon + 1).toInt(&ok);
    if (!ok || port < 1 || port > 65535)
        return AddressProblem::invalidPort;
    const QUrl url(QStringLiteral("http://") + hostAndPort, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || !url.path().isEmpty())
        return AddressProblem::invalidAddress;
    return std::nullopt;
}

QString ClientHttpProxyRuntime::addressProblemText(AddressProblem problem, bool chinese)
{
    switch (problem) {
    case AddressProblem::missingPort:
        return chinese ? QStringLiteral("代理地址缺少端口，例如 127.0.0.1:7890")
                       : QStringLiteral("The proxy address needs a port, e.g. 127.0.0.1:7890");
    case AddressProblem::invalidPort:
        return chinese ? QStringLiteral("代理端口无效，应为 1 到 65535")
                       : QStringLiteral("The proxy port must be between 1 and 65535");
    case AddressProblem::invalidAddress:
        return chinese ? QStringLiteral("代理地址无效，例如 127.0.0.1:7890 或 http://127.0.0.1:7890")
                       : QStringLiteral("Invalid proxy address, e.g. 127.0.0.1:7890 or http://127.0.0.1:7890");
    }
    return {};
}

QString ClientHttpProxyRuntime::resolveFindProxy(const QUrl &url) const
{
    // A usable custom address wins even with bypass on. With custom on but no usable address, the
    // bypass test below does not apply either, and the environment decides.
    if (m_useCustom && !m_hostAndPort.isEmpty())
        return QStringLiteral("PROXY ") + m_hostAndPort;
    if (m_bypassSystem && !m_useCustom)
        return QStringLiteral("DIRECT");
    return environmentDirective(url, m_environment ? m_environment : EnvironmentLookup(processEnvironment));
}

QString ClientHttpProxyRuntime::environmentDirective(const QUrl &url, const EnvironmentLookup &lookup)
{
    const QString host = url.host().toLower();
    // The exclusion list comes first, so a listed host goes direct whichever proxy variable is
    // set.
    if (excludedByNoProxy(host, firstSet(lookup, "no_proxy", "NO_PROXY")))
        return QStringLiteral("DIRECT");
    const QString scheme = url.scheme().toLower();
    // wss counts as https; a URL without a scheme is judged by its port, where only 443 selects
    // the https variable.
    const bool secure = scheme == QLatin1String("https") || scheme == QLatin1String("wss")
                        || (scheme.isEmpty() && url.port() == 443);
    const QString proxy = environmentProxyHostPort(QString::fromLocal8Bit(
        secure ? firstSet(lookup, "https_proxy", "HTTPS_PROXY") : firstSet(lookup, "http_proxy", "HTTP_PROXY")));
    return proxy.isEmpty() ? QStringLiteral("DIRECT") : QStringLiteral("PROXY ") + proxy;
}

void ClientHttpProxyRuntime::setEnvironmentLookup(EnvironmentLookup lookup)
{
    m_environment = std::move(lookup);
}

} // namespace velmora::network
