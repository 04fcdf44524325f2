/*
 * Builds the JSON bodies for sign-in, registration and profile updates. Keys go out in the order
 * of the insert calls, so moving a line changes the bytes sent. Trimming is done here, so callers
 * may pass raw field text, but nothing is checked for being empty.
 */
#include "features/auth/data/auth_requests.h"

#include "core/json/ordered_json.h"

namespace velmora::auth {

QByteArray authLoginRequestToJson(const QString &identifier, const QString &password)
{
    json::OrderedJsonObject body;
    body.insert("identifier", identifier.trimmed());
    // Not trimmed, because " a" and "a" are different passwords.
    body.insert("password", password);
    return body.toJson();
}

QByteArray authRegisterRequestToJson(const QString &fullName, const QString &companyName, const QString &email,
                                     const QString &phone, const QString &password)
{
    json::OrderedJsonObject body;
    body.insert("full_name", fullName.trimmed());
    body.insert("company_name", companyName.trimmed());
    body.insert("email", email.trimmed());
    body.insert("phone", phone.trimmed());
    body.insert("password", password);
    return body.toJson();
}

QByteArray authUpdateMeRequestToJson(const QString &fullName, const QString &companyName,
                                     const QString &avatarUrl, const QString &email, const QString &phone)
{
    // All five keys are written each time: a blank argument goes out as "" and is not left out.
    json::OrderedJsonObject body;
    body.insert("full_name", fullName.trimmed());
    body.insert("company_name", companyName.trimmed());
    body.insert("avatar_url", avatarUrl.trimmed());
    body.insert("email", email.trimmed());
    body.insert("phone", phone.trimmed());
    return body.toJson();
}

} // namespace velmora::auth
