#pragma once

#include <QJsonObject>
#include <QString>

namespace velmora::auth {

// The signed-in user's profile. Identifiers use 0 for none.
struct AuthUser
{
    qint64 id = 0;
    // The account's login id (the add-friend link carries it).
    QString userName;
    QString fullName;
    QString companyName;
    QString avatarUrl;
    QString email;
    QString phone;
    QString userType;
    QString status;
    qint64 publicUserNo = 0;

    // Missing and null values take the defaults; a value of another JSON type than the field's
    // throws json::JsonReadError. The full name is "full_name", or "nickName" when "full_name" is
    // missing or null (an empty "full_name" stays empty).
    static AuthUser fromJson(const QJsonObject &json);

    friend bool operator==(const AuthUser &, const AuthUser &) = default;
};

} // namespace velmora::auth
