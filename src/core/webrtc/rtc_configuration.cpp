/*
 * Turns browser-shaped JSON into ICE server entries without ever reporting an error: a value of
 * the wrong type reads as empty, and an entry left with no URL is dropped.
 */
#include "core/webrtc/rtc_configuration.h"

#include <QJsonArray>

namespace velmora::webrtc {

namespace {

QStringList urlsOf(const QJsonObject &entry)
{
    QJsonValue value = entry.value(QLatin1String("urls"));
    // Only an absent "urls" falls back: a null or empty one yields no URL even when "url" is set.
    if (value.isUndefined())
        value = entry.value(QLatin1String("url"));
    QStringList urls;
    if (value.isString())
        urls.append(value.toString());
    // toArray() is empty for a single text, so that text is not added twice.
    for (const QJsonValue &url : value.toArray()) {
        if (url.isString())
            urls.append(url.toString());
    }
    urls.removeIf([](const QString &url) { return url.trimmed().isEmpty(); });
    return urls;
}

} // namespace

RtcConfiguration RtcConfiguration::fromJson(const QJsonObject &configuration)
{
    RtcConfiguration result;
    for (const QJsonValue &value : configuration.value(QLatin1String("iceServers")).toArray()) {
        const QJsonObject entry = value.toObject();
        IceServer server{.urls = urlsOf(entry),
                         .username = entry.value(QLatin1String("username")).toString(),
                         .credential = entry.value(QLatin1String("credential")).toString()};
        if (!server.urls.isEmpty())
            result.iceServers.push_back(std::move(server));
    }
    return result;
}

} // namespace velmora::webrtc
