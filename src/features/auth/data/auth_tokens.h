#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace velmora::auth {

// The tokens that sign-in and registration hand out.
struct AuthTokens
{
    QString accessToken; // empty when the answer holds none
    std::optional<QString> refreshToken;

    // "access_token" and "refresh_token"; "expires_in" (a number) and "token_type" (a text) are
    // checked for their types and dropped. A value of the wrong type throws json::JsonReadError.
    static AuthTokens fromJson(const QJsonObject &json);

    friend bool operator==(const AuthTokens &, const AuthTokens &) = default;
};

} // namespace velmora::auth
