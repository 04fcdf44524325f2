// Which URLs belong to the service (and so may carry its bearer token) and which paths are anonymous.

#include "core/network/service_origin.h"

#include <gtest/gtest.h>

using namespace velmora::network;

namespace {

TEST(ServiceOrigin, OnlySameSchemeHostAndPortBelongToTheService)
{
    const QUrl base(QStringLiteral("https://api.example.com"));
    struct Case
    {
        const char *url;
        // An empty optional means the URL lies outside the service; otherwise this is the path
        // with its query dropped.
        std::optional<QString> path;
    };
    // The second row matches because host case is ignored and 443 is the https default. The
    // evil.test rows rule out prefix or substring matching on the host, and wss fails on scheme
    // alone although its default port is also 443.
    const Case cases[] = {
        {"https://api.example.com/me", QStringLiteral("/me")},
        {"https://API.example.com:443/im/messages?x=1", QStringLiteral("/im/messages")},
        {"http://api.example.com/me", std::nullopt}, // another scheme
        {"https://api.example.com:8443/me", std::nullopt}, // another port
        {"https://cdn.example.com/me", std::nullopt}, // another host
        {"https://api.example.com.evil.test/me", std::nullopt},
        {"https://evil.test/api.example.com/me", std::nullopt},
        {"wss://api.example.com/im/ws", std::nullopt},
        {"not a url", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(servicePath(QUrl(QString::fromLatin1(c.url)), base), c.path) << c.url;
}

TEST(ServiceOrigin, PathsAreRelativeToTheBasePath)
{
    // The base ends in a slash, yet the expected result keeps its leading one: /api/auth/login
    // becomes /auth/login.
    const QUrl base(QStringLiteral("http://127.0.0.1:8080/api/"));
    EXPECT_EQ(servicePath(QUrl(QStringLiteral("http://127.0.0.1:8080/api/auth/login")), base),
              QStringLiteral("/auth/login"));
    // "/apiary" begins with the letters of "/api", so the base must match as a whole path segment.
    EXPECT_EQ(servicePath(QUrl(QStringLiteral("http://127.0.0.1:8080/apiary/me")), base), std::nullopt);
    EXPECT_EQ(servicePath(QUrl(QStringLiteral("http://127.0.0.1:8080/me")), base), std::nullopt);
    // Paths play no part in the origin, and a missing http port equals 80.
    EXPECT_TRUE(isSameOrigin(QUrl(QStringLiteral("http://h/a")), QUrl(QStringLiteral("http://h:80/b"))));
}

TEST(ServiceOrigin, AnonymousPathsAreExactlyTheFourAuthPaths)
{
    for (const char *path : {"/auth/login", "/auth/register", "/auth/register/send-code", "/auth/token/refresh"})
        EXPECT_TRUE(isAnonymousPath(QString::fromLatin1(path))) << path;
    // Matching is exact: a parent path, a trailing slash or different case is not anonymous.
    for (const char *path : {"/me", "/auth", "/auth/login/", "/auth/logout", "/AUTH/LOGIN"})
        EXPECT_FALSE(isAnonymousPath(QString::fromLatin1(path))) << path;
}

} // namespace
