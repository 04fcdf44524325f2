#pragma once

#include <QByteArray>
#include <QString>

namespace velmora::auth {

// Request bodies of the account endpoints, as compact JSON with the keys in this order. Texts are sent
// trimmed, except the password, which is sent exactly as typed.

// {"identifier", "password"}
QByteArray authLoginRequestToJson(const QString &identifier, const QString &password);
// {"full_name", "company_name", "email", "phone", "password"}
QByteArray authRegisterRequestToJson(const QString &fullName, const QString &companyName, const QString &email,
                                     const QString &phone, const QString &password);
// {"full_name", "company_name", "avatar_url", "email", "phone"}
QByteArray authUpdateMeRequestToJson(const QString &fullName, const QString &companyName,
                                     const QString &avatarUrl, const QString &email, const QString &phone);

} // namespace velmora::auth
