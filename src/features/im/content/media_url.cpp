/*
 * Turns a media reference from a message into a URL to fetch. Input with a scheme has to pass the
 * web check and is then returned as it is; anything else is joined to the base URL. The
 * one-argument form only supplies the configured base.
 */
#include "features/im/content/media_url.h"

#include "core/env/app_env.h"

#include <QUrl>

namespace velmora::im {

namespace {

// True when text begins with a URI scheme: a letter, then letters, digits, "+", "-" or ".", then ":".
bool hasScheme(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        // A colon counts only after a valid scheme: "img/a:b.png" fails at the slash, while
        // "C:/a.png" has the scheme "C".
        if (c == u':')
            return i > 0;
        if (!letter && (i == 0 || !((c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.')))
            return false;
    }
    return false;
}

} // namespace

QString imResolveMediaUrl(const QString &pathOrUrl)
{
    return imResolveMediaUrl(pathOrUrl, env::apiBaseUrl());
}

QString imResolveMediaUrl(const QString &pathOrUrl, const QString &baseUrl)
{
    const QString input = pathOrUrl.trimmed();
    if (input.isEmpty())
        return {};
    if (hasScheme(input))
        return imIsWebUrl(input) ? input : QString();
    QString base = baseUrl;
    // One slash is dropped so that "a.png" and "/a.png" both join a base ending in "/" with a
    // single slash.
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return input.startsWith(QLatin1Char('/')) ? base + input : base + QLatin1Char('/') + input;
}

bool imIsWebUrl(const QString &url)
{
    const QUrl parsed(url.trimmed());
    if (!parsed.isValid())
        return false;
    const QString scheme = parsed.scheme().toLower();
    // The host is tested as well because "http:a.png" parses with a scheme but names no server.
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !parsed.host().isEmpty();
}

} // namespace velmora::im
