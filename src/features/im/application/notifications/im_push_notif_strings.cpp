/*
 * Builds the title, subtitle, body and avatar address of a message notification from loosely named
 * push fields. Each text is looked up through an ordered list of candidate keys, and the first
 * usable value wins. JSON data has to be flattened into a text map before these lookups can read
 * it. Apart from the constant key lists, nothing is kept between calls.
 */
#include "features/im/application/notifications/im_push_notif_strings.h"

#include "features/im/application/alerts/im_push_values.h"

#include <initializer_list>

namespace velmora::im {
namespace {

using Keys = std::initializer_list<const char *>;

// The order is the priority: with both sender_name and login_id filled, sender_name is used.
const Keys kSenderKeys{"sender_name", "sender_nick", "nick_name", "from_user_name", "sender_login_id", "login_id",
                       "sender_user_name"};
const Keys kChatKeys{"conversation_title", "chat_title", "title", "push_notification_title"};
// push_notification_body comes last, so a text in the data itself wins over the one the background
// handler adds under that key.
const Keys kBodyKeys{"body", "content", "text", "message", "push_notification_body"};
const Keys kAvatarKeys{"sender_avatar_url", "sender_avatar", "avatar_url", "from_avatar", "sender_portrait",
                       "head_img", "sender_head_img"};

constexpr int kMaxBodyLength = 200;

QString firstNonEmpty(const ImPushTextMap &data, const Keys &keys)
{
    for (const char *key : keys) {
        const QString value = data.value(QLatin1String(key)).trimmed();
        // A JSON null has become the word "null" by flattening, so it is passed over like an empty
        // value and the next key gets its turn.
        if (!value.isEmpty() && value.compare(QLatin1String("null"), Qt::CaseInsensitive) != 0)
            return value;
    }
    return {};
}

bool isWebUrl(const QString &url)
{
    return url.startsWith(QLatin1String("http://")) || url.startsWith(QLatin1String("https://"));
}

} // namespace

ImPushNotifStrings imPushBuildNotifStrings(const ImPushTextMap &data, const QString &fallbackTitle,
                                           const QString &fallbackBody)
{
    const QString sender = firstNonEmpty(data, kSenderKeys);
    const QString chat = firstNonEmpty(data, kChatKeys);
    QString body = firstNonEmpty(data, kBodyKeys);
    if (body.isEmpty())
        body = fallbackBody.trimmed();
    if (body.size() > kMaxBodyLength) {
        // Counted in UTF-16 units, but a surrogate pair is never split.
        const int cut = body.at(kMaxBodyLength - 1).isHighSurrogate() ? kMaxBodyLength - 1 : kMaxBodyLength;
        // A body of 250 units becomes its first 200 plus the ellipsis, or 199 plus the ellipsis
        // when index 199 holds the first half of a pair.
        body = body.left(cut) + QStringLiteral("…");
    }

    ImPushNotifStrings strings;
    if (!sender.isEmpty())
        strings.title = sender;
    else if (!chat.isEmpty())
        strings.title = chat;
    else if (!fallbackTitle.trimmed().isEmpty())
        strings.title = fallbackTitle.trimmed();
    else
        strings.title = QStringLiteral("新消息");
    // When the sender's name is also the chat's, a subtitle would only repeat the title.
    if (!sender.isEmpty() && !chat.isEmpty() && sender != chat)
        strings.subtitle = chat;
    strings.body = body.isEmpty() ? QStringLiteral("收到一条新消息") : body;
    const QString avatar = firstNonEmpty(data, kAvatarKeys);
    // Only the first filled avatar key is tested: with another scheme there, the address stays
    // unset and later keys are not tried.
    if (isWebUrl(avatar))
        strings.avatarUrl = avatar;
    return strings;
}

ImPushTextMap imPushFlattenDataMap(const QJsonObject &data)
{
    ImPushTextMap flat;
    for (auto it = data.begin(); it != data.end(); ++it)
        flat.insert(it.key(), imPushValueText(it.value()).trimmed());
    return flat;
}

bool imPushRawHasSenderOrChatTitle(const QJsonObject &data)
{
    const ImPushTextMap flat = imPushFlattenDataMap(data);
    return !firstNonEmpty(flat, kSenderKeys).isEmpty() || !firstNonEmpty(flat, kChatKeys).isEmpty();
}

} // namespace velmora::im
