/*
 * Checks how the auth data layer turns JSON into records and records into request bodies. The
 * reading tests feed literal JSON through two small parsers: object() insists on a valid object,
 * while body() also lets other shapes through for the test of refused responses. Missing and null
 * values take defaults, but a value of the wrong type fails the whole read. The request tests
 * compare the exact output text, so key order and whitespace are part of what they fix.
 */
#include "features/auth/data/auth_requests.h"
#include "features/auth/data/auth_response_format_error.h"
#include "features/auth/data/auth_tokens.h"
#include "features/auth/data/auth_user.h"

#include "core/json/json_read_error.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace velmora::auth;
using namespace Qt::StringLiterals;
using velmora::json::JsonReadError;

namespace {

// A typing error in a test's JSON would otherwise give an empty object, which the readers accept
// as all defaults. The expectations here report it together with the text.
QJsonObject object(const char *json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    EXPECT_TRUE(document.isObject()) << json;
    return document.object();
}

QJsonValue body(const char *json)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json));
    if (document.isObject())
        return document.object();
    if (document.isArray())
        return document.array();
    // Anything that is neither object nor array ends up as null, a bare string included. A test
    // that needs another scalar has to build the QJsonValue itself, as the one with 42 does.
    return QJsonValue(QJsonValue::Null);
}

// Starts from the default record, so a case names only the fields that differ from it and the
// comparison covers the others as well.
AuthUser user(std::function<void(AuthUser &)> change)
{
    AuthUser u;
    change(u);
    return u;
}

// Fractions are cut towards zero: 42.7 gives 42, -3.9 gives -3 and 5.99 gives 5. The nickname is
// used only when the full name is missing or null, so an empty full name stays empty.
TEST(AuthUserTest, ReadsEveryFieldWithItsDefaults)
{
    struct Case
    {
        const char *name;
        const char *json;
        AuthUser expected;
    };
    const Case cases[] = {
        {"all fields",
         R"({"id": 7, "userName": "alice", "full_name": "Alice Wang", "company_name": "Acme",
             "avatar_url": "/files/a.png", "email": "a@example.com", "phone": "138",
             "user_type": "staff", "status": "active", "public_user_no": 100200300})",
         user([](AuthUser &u) {
             u.id = 7;
             u.userName = u"alice"_s;
             u.fullName = u"Alice Wang"_s;
             u.companyName = u"Acme"_s;
             u.avatarUrl = u"/files/a.png"_s;
             u.email = u"a@example.com"_s;
             u.phone = u"138"_s;
             u.userType = u"staff"_s;
             u.status = u"active"_s;
             u.publicUserNo = 100200300;
         })},
        {"empty object", "{}", AuthUser{}},
        {"nulls take defaults", R"({"id": null, "userName": null, "email": null, "public_user_no": null})",
         AuthUser{}},
        {"fractional id is truncated, missing public number is 0", R"({"id": 42.7})",
         user([](AuthUser &u) { u.id = 42; })},
        {"negative fraction truncates toward zero", R"({"id": -3.9, "public_user_no": 5.99})",
         user([](AuthUser &u) {
             u.id = -3;
             u.publicUserNo = 5;
         })},
        {"nickname stands in for a missing full name", R"({"nickName": "Ally"})",
         user([](AuthUser &u) { u.fullName = u"Ally"_s; })},
        {"nickname stands in for a null full name", R"({"full_name": null, "nickName": "Ally"})",
         user([](AuthUser &u) { u.fullName = u"Ally"_s; })},
        {"an empty full name wins over the nickname", R"({"full_name": "", "nickName": "Ally"})", AuthUser{}},
        {"snake_case user_name is not the login id", R"({"user_name": "alice", "username": "alice"})",
         AuthUser{}},
        {"unknown keys are ignored", R"({"id": 1, "extra": [1, 2], "nested": {"id": 9}})",
         user([](AuthUser &u) { u.id = 1; })},
        {"large identifiers keep every digit", R"({"id": 9007199254740991, "public_user_no": 123456789012})",
         user([](AuthUser &u) {
             // This is 2^53 - 1, the top of the range in which a double holds each integer
             // exactly. The public number below it does not fit in 32 bits.
             u.id = 9007199254740991;
             u.publicUserNo = 123456789012;
         })},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AuthUser::fromJson(object(c.json)), c.expected) << c.name;
}

TEST(AuthUserTest, RefusesValuesOfTheWrongType)
{
    // A number where text is expected, text where a number is expected, and the like: the whole read
    // fails; only missing and null values take defaults.
    const char *const cases[] = {
        R"({"userName": 12345})",
        R"({"phone": 13800000001})",
        R"({"email": true})",
        R"({"status": ["active"]})",
        R"({"company_name": {"name": "Acme"}})",
        R"({"id": "42"})",
        R"({"public_user_no": "100"})",
        R"({"id": true})",
        R"({"full_name": 7, "nickName": "Ally"})",
        R"({"nickName": 7})",
        R"({"id": 1e30})",
    };
    // A full name of the wrong type fails even with a usable nickname beside it, so the fallback
    // does not hide bad data. 1e30 is a number, but too large for a 64-bit integer.
    for (const char *json : cases)
        EXPECT_THROW(AuthUser::fromJson(object(json)), JsonReadError) << json;
}

// A missing or null refresh token reads as no value, while an empty string stays a value that is
// present. A missing access token is not an error here and reads as empty text.
TEST(AuthTokensTest, ReadsTokensAndChecksTheDroppedFields)
{
    struct Case
    {
        const char *json;
        QString access;
        std::optional<QString> refresh;
    };
    const Case cases[] = {
        {R"({"access_token": "a1", "refresh_token": "r1", "expires_in": 3600, "token_type": "Bearer"})", u"a1"_s,
         u"r1"_s},
        {R"({"access_token": "a1"})", u"a1"_s, std::nullopt},
        {R"({"refresh_token": "r1"})", QString(), u"r1"_s},
        {R"({"access_token": "a1", "refresh_token": null})", u"a1"_s, std::nullopt},
        {R"({"access_token": "a1", "refresh_token": ""})", u"a1"_s, QString()},
        {R"({"access_token": "a1", "expires_in": 3599.5})", u"a1"_s, std::nullopt},
        {R"({"access_token": "a1", "expires_in": null, "token_type": null})", u"a1"_s, std::nullopt},
    };
    for (const Case &c : cases) {
        const AuthTokens tokens = AuthTokens::fromJson(object(c.json));
        EXPECT_EQ(tokens.accessToken, c.access) << c.json;
        EXPECT_EQ(tokens.refreshToken, c.refresh) << c.json;
    }

    // The lifetime and the token type are not among the fields compared above, yet a wrong type in
    // either still fails the read. A fractional lifetime such as 3599.5 passes.
    for (const char *json : {R"({"access_token": "a1", "expires_in": "3600"})",
                             R"({"access_token": "a1", "token_type": 1})", R"({"access_token": 5})",
                             R"({"access_token": "a1", "refresh_token": 7})"})
        EXPECT_THROW(AuthTokens::fromJson(object(json)), JsonReadError) << json;
}

TEST(AuthResponseTest, RefusesBodiesThatAreNotObjects)
{
    // The object comes back unchanged, so the caller can go on reading fields from it.
    EXPECT_EQ(requireAuthResponseObject(body(R"({"id": 1})"), u"Invalid /me response"_s).value("id").toInt(), 1);
    for (const char *json : {"[]", R"([{"id": 1}])", "\"text\"", "null"}) {
        try {
            requireAuthResponseObject(body(json), u"Invalid /me response"_s);
            // Without this line a body that was wrongly accepted would pass the test unnoticed,
            // since only the catch block checks anything.
            ADD_FAILURE() << "accepted " << json;
        } catch (const AuthResponseFormatError &error) {
            // The caller's text becomes the error message unchanged.
            EXPECT_EQ(error.message(), u"Invalid /me response") << json;
        }
    }
    // Passed directly, because body() would turn a bare number into null.
    EXPECT_THROW(requireAuthResponseObject(QJsonValue(42), u"Invalid auth response body"_s), AuthResponseFormatError);
}

TEST(AuthRequestsTest, TrimsEveryTextButThePasswordAndKeepsTheKeyOrder)
{
    // Spaces can be a real part of a password, so they have to arrive as typed. The identifier
    // loses its spaces and its tab.
    EXPECT_EQ(authLoginRequestToJson(u"  alice@example.com \t"_s, u" pass word "_s),
              R"({"identifier":"alice@example.com","password":" pass word "})");
    // The full name comes before the company name. QJsonObject sorts its keys and would swap the
    // two, so the order has to be kept some other way. The space inside the name stays.
    EXPECT_EQ(authRegisterRequestToJson(u" 王 小明 "_s, u" Acme "_s, u" a@b.c"_s, u"138 "_s, u"  12345678"_s),
              R"({"full_name":"王 小明","company_name":"Acme","email":"a@b.c","phone":"138","password":"  12345678"})");
    // Empty fields are still sent, and the blank phone becomes an empty string after trimming
    // instead of being left out.
    EXPECT_EQ(authUpdateMeRequestToJson(u" Alice "_s, u""_s, u" /a.png "_s, u"a@b.c"_s, u" "_s),
              R"({"full_name":"Alice","company_name":"","avatar_url":"/a.png","email":"a@b.c","phone":""})");
}

} // namespace
