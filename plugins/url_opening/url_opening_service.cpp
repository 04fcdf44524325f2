/*
 * Checks a URL against a short set of rules before handing it to the system. canOpen and open both
 * ask refusalReason, so they cannot disagree about the rules, but canOpen does not ask the system
 * whether it has a handler.
 */
#include "plugins/url_opening/url_opening_service.h"

#include "core/log/log.h"

#include <QDesktopServices>

namespace velmora::plugins {

UrlOpeningService::UrlOpeningService(QObject *parent, SystemOpener opener)
    : QObject(parent)
    , m_opener(opener ? std::move(opener) : SystemOpener([](const QUrl &url) { return QDesktopServices::openUrl(url); }))
{}

// The first failed check decides the reason: an empty URL is "invalid", "page.html" is "noScheme",
// an ftp URL is "schemeNotAllowed", and "https:/x" is "noHost" because x is its path.
QString UrlOpeningService::refusalReason(const QUrl &url)
{
    if (!url.isValid())
        return QStringLiteral("invalid");
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return scheme.isEmpty() ? QStringLiteral("noScheme") : QStringLiteral("schemeNotAllowed");
    if (url.host().isEmpty())
        return QStringLiteral("noHost");
    return {};
}

QCoro::Task<bool> UrlOpeningService::canOpen(QUrl url)
{
    co_return refusalReason(url).isEmpty();
}

QCoro::Task<bool> UrlOpeningService::open(QUrl url)
{
    const QString reason = refusalReason(url);
    if (!reason.isEmpty()) {
        // Only the scheme is logged, since the rest of the URL may hold private data.
        log::write(u"url_opening", u"refused",
                   {{QStringLiteral("reason"), reason}, {QStringLiteral("scheme"), url.scheme()}});
        co_return false;
    }
    const bool accepted = m_opener(url);
    if (!accepted)
        log::write(u"url_opening", u"notAccepted", {{QStringLiteral("host"), url.host()}});
    co_return accepted;
}

} // namespace velmora::plugins

// The header's meta-object code, compiled here instead of in a translation unit of its own.
#include "moc_url_opening_service.cpp"
