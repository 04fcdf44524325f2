/*
 * Writes a friend as contact card JSON and works out the letter and the tap result of a received
 * card. The tap is a chain of early returns whose order decides which case wins. It only describes
 * the result and leaves showing or navigating to the caller.
 */
#include "features/im/content/contact_card.h"

#include "core/json/ordered_json.h"
#include "features/im/content/text_cuts.h"

#include <QUrl>

#include <algorithm>

namespace velmora::im {

QString imContactCardJsonFromFriend(const ImFriend &friendRecord)
{
    json::OrderedJsonObject card;
    card.insert("user_id", friendRecord.id)
        .insert("login_id", friendRecord.loginId)
        .insert("full_name", friendRecord.fullName)
        .insert("avatar_url", friendRecord.avatarUrl);
    return QString::fromUtf8(card.toJson());
}

QString imContactCardAvatarLetter(const ImContactCardPayload &card)
{
    const QString letter = imFirstCharacter(card.displayTitle());
    return letter.isEmpty() ? QStringLiteral("?") : letter;
}

ImContactCardTap imContactCardTap(const ImContactCardPayload &card, qint64 myUserId, const QList<ImFriend> &friends)
{
    using Kind = ImContactCardTap::Kind;
    if (card.userId <= 0)
        return {};
    // Tested before the friend list, so my own card gives the notice even if that list holds my
    // id.
    if (myUserId > 0 && myUserId == card.userId)
        return {Kind::notice, QStringLiteral("这是你的名片")};
    const bool isFriend = std::any_of(friends.begin(), friends.end(),
                                      [&card](const ImFriend &f) { return f.id == card.userId; });
    if (isFriend)
        return {Kind::open, QStringLiteral("/im/friend/") + QString::number(card.userId)};
    const QString loginId = card.loginId.trimmed();
    // Encoding keeps the login id one query value: "a&b" becomes "a%26b". The encoded bytes are
    // ASCII, so fromLatin1 loses nothing.
    if (!loginId.isEmpty())
        return {Kind::open, QStringLiteral("/im/add-friend?login_id=") + QString::fromLatin1(QUrl::toPercentEncoding(loginId))};
    return {Kind::notice, QStringLiteral("该名片缺少登录账号，无法添加")};
}

} // namespace velmora::im
