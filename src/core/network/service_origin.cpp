/*
 * Decides whether a URL belongs to the service and what its path is there. servicePath first
 * requires isSameOrigin, then strips the base path; its result is the form isAnonymousPath
 * expects.
 */
#include "core/network/service_origin.h"

#include <QStringList>

namespace velmora::network {
namespace {

int defaultPort(const QString &scheme)
{
    if (scheme == QLatin1String("https") || scheme == QLatin1String("wss"))
        return 443;
    if (scheme == QLatin1String("http") || scheme == QLatin1String("ws"))
        return 80;
    return -1;
}

} // namespace

bool isSameOrigin(const QUrl &a, const QUrl &b)
{
    // Checking one host for emptiness is enough, since the hosts must match below.
    if (!a.isValid() || !b.isValid() || a.host().isEmpty())
        return false;
    const QString scheme = a.scheme().toLower();
    return scheme == b.scheme().toLower() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
           && a.port(defaultPort(scheme)) == b.port(defaultPort(scheme));
}

std::optional<QString> servicePath(const QUrl &url, const QUrl &baseUrl)
{
    if (!isSameOrigin(url, baseUrl))
        return std::nullopt;
    QString prefix = baseUrl.path();
    // A base of "/api/" becomes "/api", and "/" becomes empty, which every path starts with.
    while (prefix.endsWith(QLatin1Char('/')))
        prefix.chop(1);
    const QString path = url.path();
    if (!path.startsWith(prefix))
        return std::nullopt;
    const QString rest = path.mid(prefix.size());
    if (!rest.isEmpty() && !rest.startsWith(QLatin1Char('/')))
        return std::nullopt; // "/apiary" is not under "/api"
    return rest.isEmpty() ? QStringLiteral("/") : rest;
}

bool isAnonymousPath(const QString &servicePath)
{
    static const QStringList anonymous{
        QStringLiteral("/auth/login"),
        QStringLiteral("/auth/register"),
        QStringLiteral("/auth/register/send-code"),
        QStringLiteral("/auth/token/refresh"),
    };
    // Exact match: "/auth/login/" would not count as anonymous.
    return anonymous.contains(servicePath);
}

} // namespace velmora::network
