/*
 * Builds a WebSocket address from an HTTP base address, and a shortened form of it for log lines.
 */
#include "core/realtime/event_socket_url.h"

namespace velmora::realtime {

QUrl eventSocketUrl(const QString &baseUrl, const QString &path,
                    const QList<std::pair<QString, QString>> &parameters)
{
    QUrl url(baseUrl);
    url.setScheme(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? QStringLiteral("wss")
                                                                                         : QStringLiteral("ws"));
    url.setPath(path);
    url.setFragment(QString());
    // QUrlQuery leaves "+", "&", "=" and "#" alone in a value: each value is encoded whole.
    QString query;
    for (const auto &[key, value] : parameters) {
        if (!query.isEmpty())
            query += u'&';
        // The value "a+b&c" becomes "a%2Bb%26c"; keys go in as they are, so they must already be
        // valid in a query.
        query += key + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(value));
    }
    url.setQuery(query, QUrl::StrictMode);
    return url;
}

QString eventSocketUrlForLog(const QUrl &url)
{
    // Query values and user info can carry credentials, so they stay out of the log.
    return url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
}

} // namespace velmora::realtime
