/*
 * Builds the room's socket address by replacing parts of the parsed base URL, and a shortened form
 * of it for logs.
 */
#include "features/meeting/application/meeting_room_realtime_url.h"

namespace velmora::meeting {

QUrl meetingRoomRealtimeUrl(const QString &baseUrl, const QString &accessToken, qint64 roomId)
{
    QUrl url(baseUrl);
    // Only the scheme's name is compared, in any letter case; a base without a scheme also becomes
    // "ws".
    url.setScheme(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? QStringLiteral("wss")
                                                                                         : QStringLiteral("ws"));
    url.setPath(QStringLiteral("/meeting/ws"));
    url.setFragment(QString());
    // QUrlQuery leaves "+", "&", "=" and "#" alone in a value: encode the token whole.
    url.setQuery(QStringLiteral("token=") + QString::fromLatin1(QUrl::toPercentEncoding(accessToken))
                     + QStringLiteral("&room_id=") + QString::number(roomId),
                 QUrl::StrictMode);
    // A token "a+b" with room 7 gives the query "token=a%2Bb&room_id=7".
    return url;
}

QString meetingRoomRealtimeUrlForLog(const QUrl &url)
{
    return url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
}

} // namespace velmora::meeting
