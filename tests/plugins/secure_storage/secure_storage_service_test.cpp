// The secure storage plug-in against the real Secret Service (gnome-keyring in a private session, see
// tests/support/with_secret_service.sh), and with no secret store at all.

#include "core/platform/platform_exception.h"
#include "core/storage/token_storage.h"
#include "plugins/secure_storage/secure_storage_service.h"
#include "support/wait_for.h"

#include <QCoreApplication>
#include <QUuid>

#include <gtest/gtest.h>

using velmora::platform::PlatformException;
using velmora::plugins::SecureStorageService;
namespace vt = velmora::testing;

namespace {

// A service name of its own per run, so that runs never see each other's secrets.
QString uniqueServiceName()
{
    // The UUID is written without braces, so a name is the prefix followed by 36 characters of hex
    // digits and hyphens.
    return QStringLiteral("velmora-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// GoogleTest builds a new fixture for each test, so each test starts with a service name of its
// own and an empty set of secrets, even within one run.
class SecureStorageServiceTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // This list has to name each key that a test writes through `service`; a key left out
        // would stay in the secret store after the run. Removing a key that was never written
        // succeeds, so a test need not use all four.
        for (const char *key : {"access_token", "refresh_token", "plain", "unicode"})
            vt::waitFor(service.remove(QString::fromLatin1(key)));
    }

    SecureStorageService service{nullptr, uniqueServiceName()};
};

TEST_F(SecureStorageServiceTest, WritesReadsOverwritesAndDeletes)
{
    // A key that was never written reads as no value, not as an error or an empty string.
    EXPECT_EQ(vt::waitFor(service.read(QStringLiteral("plain"))), std::nullopt);
    vt::waitFor(service.write(QStringLiteral("plain"), QStringLiteral("first")));
    EXPECT_EQ(vt::waitFor(service.read(QStringLiteral("plain"))), QStringLiteral("first"));
    vt::waitFor(service.write(QStringLiteral("plain"), QStringLiteral("second")));
    EXPECT_EQ(vt::waitFor(service.read(QStringLiteral("plain"))), QStringLiteral("second"));

    // Text outside ASCII, a character that takes two UTF-16 units, quotes and a backslash: a wrong
    // encoding or escaping step on the way to the store or back would change this string.
    const QString unicode = QStringLiteral("令牌 🔑 \"quoted\" \\ end");
    vt::waitFor(service.write(QStringLiteral("unicode"), unicode));
    EXPECT_EQ(vt::waitFor(service.read(QStringLiteral("unicode"))), unicode);

    vt::waitFor(service.remove(QStringLiteral("plain")));
    EXPECT_EQ(vt::waitFor(service.read(QStringLiteral("plain"))), std::nullopt);
    vt::waitFor(service.remove(QStringLiteral("plain"))); // deleting what is gone succeeds
}

TEST_F(SecureStorageServiceTest, ServiceNamesKeepTheirSecretsApart)
{
    // The key is the same in both services, so only the service name can keep the two entries
    // apart.
    SecureStorageService other(nullptr, uniqueServiceName());
    vt::waitFor(service.write(QStringLiteral("plain"), QStringLiteral("mine")));
    EXPECT_EQ(vt::waitFor(other.read(QStringLiteral("plain"))), std::nullopt);
}

TEST_F(SecureStorageServiceTest, TokensGoToTheSecretStoreAndBack)
{
    const velmora::storage::TokenStorage tokens(&service);
    vt::waitFor(tokens.writeAccessToken(QStringLiteral("access-token-value")));
    vt::waitFor(tokens.writeRefreshToken(QStringLiteral("refresh-token-value")));
    EXPECT_EQ(vt::waitFor(tokens.readAccessToken()), QStringLiteral("access-token-value"));
    // Read by its raw key, past `TokenStorage`, which pins the name the token is stored under.
    // Renaming that key would leave tokens stored earlier unfound.
    EXPECT_EQ(vt::waitFor(service.read(QStringLiteral("refresh_token"))), QStringLiteral("refresh-token-value"));

    // A second instance (as after a restart) sees the same secrets.
    SecureStorageService restarted(nullptr, service.serviceName());
    EXPECT_EQ(vt::waitFor(velmora::storage::TokenStorage(&restarted).readAccessToken()),
              QStringLiteral("access-token-value"));

    vt::waitFor(tokens.clear());
    EXPECT_EQ(vt::waitFor(tokens.readAccessToken()), std::nullopt);
    EXPECT_EQ(vt::waitFor(service.read(QStringLiteral("refresh_token"))), std::nullopt);
    // The tokens are already gone here, so clearing twice must not fail.
    vt::waitFor(tokens.clear());
}

// A plain test without the fixture, whose `TearDown` would call a store that does not answer. It
// passes only where no secret store is reachable, while the fixture's tests need one.
TEST(SecureStorageWithoutSecretStore, EveryOperationFailsAndNothingIsKeptElsewhere)
{
    SecureStorageService service(nullptr, uniqueServiceName());
    EXPECT_THROW(vt::waitFor(service.write(QStringLiteral("access_token"), QStringLiteral("secret"))),
                 PlatformException);
    // The read has to throw; no value would mean that the key is absent, which cannot be known
    // without a store.
    EXPECT_THROW(vt::waitFor(service.read(QStringLiteral("access_token"))), PlatformException);
    EXPECT_THROW(vt::waitFor(velmora::storage::TokenStorage(&service).readAccessToken()), PlatformException);
}

} // namespace
