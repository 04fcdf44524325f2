// The account tokens over secure storage (a fake here; the real store has its own test).

#include "core/platform/platform_exception.h"
#include "core/platform/platform_providers.h"
#include "core/state/provider_container.h"
#include "core/storage/storage_providers.h"
#include "core/storage/token_storage.h"
#include "support/fake_secure_storage.h"
#include "support/wait_for.h"

#include <gtest/gtest.h>

#include <memory>

using namespace velmora::storage;
using velmora::platform::PlatformException;
namespace vt = velmora::testing;

namespace {

// Takes both tokens through a write, a read and a clear. A read before the first write gives
// nullopt rather than an error.
TEST(TokenStorageTest, WritesReadsAndClearsBothTokens)
{
    vt::FakeSecureStorage secure;
    const TokenStorage tokens(&secure);
    EXPECT_EQ(vt::waitFor(tokens.readAccessToken()), std::nullopt);
    vt::waitFor(tokens.writeAccessToken(QStringLiteral("access-1")));
    vt::waitFor(tokens.writeRefreshToken(QStringLiteral("refresh-1")));
    EXPECT_EQ(vt::waitFor(tokens.readAccessToken()), QStringLiteral("access-1"));
    // Looked up in the fake's own map, so the key itself is pinned: a renamed key would fail here
    // even if writes and reads still agreed with each other.
    EXPECT_EQ(secure.values.value(QStringLiteral("refresh_token")), QStringLiteral("refresh-1"));

    vt::waitFor(tokens.clear());
    EXPECT_TRUE(secure.values.isEmpty());
    vt::waitFor(tokens.clear()); // on empty storage too
    EXPECT_EQ(vt::waitFor(tokens.readAccessToken()), std::nullopt);
}

TEST(TokenStorageTest, FailuresReachTheCaller)
{
    vt::FakeSecureStorage secure;
    const TokenStorage tokens(&secure);
    // The switches are set on the fake after the handle was made; the handle reaches the same
    // object, so they apply to its next call.
    secure.failReads = true;
    EXPECT_THROW(vt::waitFor(tokens.readAccessToken()), PlatformException);
    secure.failWrites = true;
    EXPECT_THROW(vt::waitFor(tokens.writeAccessToken(QStringLiteral("a"))), PlatformException);

    // A failing first deletion still lets the second one run, then reports the failure.
    secure.failWrites = false;
    // Both entries are put straight into the map, so clear() has two keys to delete.
    secure.values = {{QStringLiteral("access_token"), QStringLiteral("a")}, {QStringLiteral("refresh_token"), QStringLiteral("r")}};
    secure.failRemoveOf = QStringLiteral("access_token");
    EXPECT_THROW(vt::waitFor(tokens.clear()), PlatformException);
    // Only the refresh token is checked, since the deletion of the other key is the one scripted
    // to fail.
    EXPECT_FALSE(secure.values.contains(QStringLiteral("refresh_token")));

    // No secure storage registered at all: a failure, never a fallback.
    const TokenStorage none;
    EXPECT_THROW(vt::waitFor(none.readAccessToken()), PlatformException);
    EXPECT_THROW(vt::waitFor(none.writeAccessToken(QStringLiteral("a"))), PlatformException);
}

TEST(TokenStorageTest, AHandleThatOutlivesItsServiceFindsItUnavailable)
{
    // Held by pointer so that the service can be destroyed in mid-test while the handles live on.
    auto secure = std::make_unique<vt::FakeSecureStorage>();
    secure->values.insert(QStringLiteral("access_token"), QStringLiteral("a"));
    const TokenStorage tokens(secure.get());
    const TokenStorage kept = tokens; // as an interceptor keeps it
    // Shows that the copy works while the service lives, so the failures below come from its
    // destruction alone.
    EXPECT_EQ(vt::waitFor(kept.readAccessToken()), QStringLiteral("a"));

    secure.reset();
    EXPECT_THROW(vt::waitFor(kept.readAccessToken()), PlatformException);
    EXPECT_THROW(vt::waitFor(kept.writeAccessToken(QStringLiteral("b"))), PlatformException);
    EXPECT_THROW(vt::waitFor(kept.clear()), PlatformException);
    // With its service gone, a handle equals one that never had a service.
    EXPECT_EQ(kept, TokenStorage());
}

TEST(TokenStorageTest, ProviderUsesTheRegisteredSecureStorage)
{
    vt::FakeSecureStorage secure;
    // The value exists only in this fake, so reading it through the provider proves that the
    // registered instance was used.
    secure.values.insert(QStringLiteral("access_token"), QStringLiteral("registered"));
    velmora::platform::PluginRegistry registry;
    registry.add(QString(velmora::platform::kSecureStoragePlugin), &secure);
    // Declared last and so destroyed first: the container goes before the registry it points to,
    // and the registry before the storage.
    velmora::state::ProviderContainer container;
    container.set(velmora::platform::pluginRegistryProvider, &registry);
    EXPECT_EQ(vt::waitFor(container.read(tokenStorageProvider).readAccessToken()), QStringLiteral("registered"));
}

} // namespace
