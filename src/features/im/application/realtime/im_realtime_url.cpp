#include "features/im/application/realtime/im_realtime_url.h"

#include <QUrlQuery>

namespace velmora::im {

QUrl imRealtimeUrl(const QString &baseUrl, const QString &accessToken)
{
    QUrl url(baseUrl);
    url.setScheme(url.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    url.setPath(QStringLiteral("/im/ws"));
    url.setFragment(QString());
    // QUrlQuery leaves "+", "&", "=" and "#" alone in the value: encode it whole as a query value.
    url.setQuery(QStringLiteral("token=") + QString::fromLatin1(QUrl::toPercentEncoding(accessToken)),
                 QUrl::StrictMode);
    return url;
}

QString imRealtimeUrlForLog(const QUrl &url)
{
    return url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
}

} // namespace velmora::im
