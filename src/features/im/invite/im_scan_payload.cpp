#include "features/im/invite/im_scan_payload.h"

#include "core/navigation/route_location.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace velmora::im {

namespace {

// Stands in front of a relative location so that it parses as a URI; its host is never read.
constexpr QStringView kPlaceholderOrigin = u"https://scan.invalid";

// The text as a URI with a scheme, or none.
std::optional<QUrl> asUri(const QString &trimmed)
{
    QString text = trimmed;
    if (!text.contains(u"://"_s)) {
        const qsizetype start = text.indexOf(u"/im/"_s);
        if (start < 0)
            return std::nullopt;
        text = kPlaceholderOrigin.toString() + text.mid(start);
    }
    QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return url;
}

// A decimal integer, 0 when the value is missing or not one.
qint64 integerOrZero(const std::optional<QString> &value)
{
    if (!value)
        return 0;
    bool ok = false;
    const qint64 number = value->trimmed().toLongLong(&ok, 10);
    return ok ? number : 0;
}

} // namespace

std::optional<ImScanPayload> imTryParseScanPayload(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const std::optional<QUrl> url = asUri(trimmed);
    if (!url)
        return std::nullopt;

    const QString path = url->path(QUrl::FullyEncoded);
    // The router's own reading of a query: "+" is a blank, the last of a repeated key counts.
    const auto query = navigation::RouteLocation::parse(u"/?"_s + url->query(QUrl::FullyEncoded));

    if (path.contains(u"/im/join-group"_s)) {
        const qint64 conversationId = integerOrZero(query.queryValue(u"conversation_id"_s));
        const qint64 inviterUserId = integerOrZero(query.queryValue(u"inviter_user_id"_s));
        if (conversationId > 0 && inviterUserId > 0)
            return ImScanJoinGroupPayload{conversationId, inviterUserId};
        return std::nullopt;
    }
    if (path.contains(u"/im/add-friend"_s)) {
        std::optional<QString> loginId = query.queryValue(u"login_id"_s);
        if (!loginId)
            loginId = query.queryValue(u"target_login_id"_s);
        const QString value = loginId.value_or(QString()).trimmed();
        if (!value.isEmpty())
            return ImScanAddFriendPayload{value};
    }
    return std::nullopt;
}

} // namespace velmora::im
