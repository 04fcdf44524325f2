/*
 * Holds the access token as the session value and keeps it in step with token storage. Signing in
 * and signing out finish their storage work before they set the value, so an exception from
 * storage skips that step; ending the session in memory sets the value alone.
 */
#include "features/auth/application/auth_session.h"

#include "core/storage/storage_providers.h"

namespace velmora::auth {

// The kind is tested first because a loading or error value may still carry earlier data. The two
// presence checks must come before the dereferences that follow them.
bool isSignedIn(const state::AsyncValue<AuthSession> &session)
{
    return session.kind() == state::AsyncValue<AuthSession>::Kind::Data && session.hasValue()
           && session.value()->has_value() && !session.value()->value().isEmpty();
}

QCoro::Task<AuthSession> AuthSessionNotifier::build()
{
    const storage::TokenStorage tokens = ref().read(storage::tokenStorageProvider);
    co_return co_await tokens.readAccessToken();
}

QCoro::Task<> AuthSessionNotifier::signIn(QString accessToken, std::optional<QString> refreshToken)
{
    // Taken before the first wait, so the check after the writes asks about the container this
    // call began in.
    const state::Ref self = ref();
    const storage::TokenStorage tokens = self.read(storage::tokenStorageProvider);
    co_await tokens.writeAccessToken(accessToken);
    if (refreshToken && !refreshToken->isEmpty())
        co_await tokens.writeRefreshToken(*refreshToken);
    self.container(); // throws ProviderDisposedError when the container is gone meanwhile
    setState(state::AsyncValue<AuthSession>::data(std::move(accessToken)));
}

QCoro::Task<> AuthSessionNotifier::signOut()
{
    const state::Ref self = ref();
    const storage::TokenStorage tokens = self.read(storage::tokenStorageProvider);
    co_await tokens.clear();
    self.container(); // as above
    setState(state::AsyncValue<AuthSession>::data(std::nullopt));
}

void AuthSessionNotifier::endSessionInMemory()
{
    setState(state::AsyncValue<AuthSession>::data(std::nullopt));
}

const state::AsyncNotifierProvider<AuthSessionNotifier> authSessionProvider;

} // namespace velmora::auth
