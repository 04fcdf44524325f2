/*
 * Reads the token answer; the two reads whose results are dropped act purely as type checks, so
 * removing them would let wrongly typed answers through.
 */
#include "features/auth/data/auth_tokens.h"

#include "core/json/json_reader.h"

namespace velmora::auth {

AuthTokens AuthTokens::fromJson(const QJsonObject &json)
{
    const json::ObjectReader reader(json);
    AuthTokens tokens;
    tokens.accessToken = reader.text("access_token");
    tokens.refreshToken = reader.optionalText("refresh_token");
    reader.optionalNumber("expires_in");
    reader.optionalText("token_type");
    return tokens;
}

} // namespace velmora::auth
