/*
 * Reads a friend from JSON and derives the two lines that present one. The title and the subtitle
 * are computed on each call from the stored fields, so they follow later changes to the record.
 */
#include "features/im/data/im_friend.h"

#include "core/json/json_reader.h"

#include <QStringList>

namespace velmora::im {

ImFriend ImFriend::fromJson(const QJsonObject &object)
{
    const json::ObjectReader r(object);
    ImFriend user;
    user.id = r.int64("id");
    user.loginId = r.text("login_id");
    user.fullName = r.text("full_name");
    user.avatarUrl = r.text("avatar_url");
    user.remark = r.text("friend_remark").trimmed();
    user.publicUserNo = r.int64("public_user_no");
    return user;
}

QString ImFriend::displayTitle() const
{
    // Trimmed again because the field is public and a record need not come from fromJson.
    const QString trimmedRemark = remark.trimmed();
    if (!trimmedRemark.isEmpty())
        return trimmedRemark;
    const QString name = fullName.trimmed();
    if (!name.isEmpty())
        return name;
    return loginId.trimmed();
}

QString ImFriend::contactsSubtitleLine() const
{
    if (publicUserNo > 0)
        return QStringLiteral("ID ") + QString::number(publicUserNo);
    const QString name = fullName.trimmed();
    const QString login = loginId.trimmed();
    // With a remark the title shows neither name nor login, so both go here: "Ann" and "ann7" give
    // "Ann · ann7". Without one, a non-empty full name is already the title, so the login comes
    // first.
    if (!remark.trimmed().isEmpty()) {
        QStringList parts;
        if (!name.isEmpty())
            parts << name;
        if (!login.isEmpty())
            parts << login;
        return parts.join(QStringLiteral(" · "));
    }
    return login.isEmpty() ? name : login;
}

} // namespace velmora::im
