#pragma once

#include "core/state/notifiers.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace velmora::auth {

// The account session: the access token, or none when signed out.
using AuthSession = std::optional<QString>;

// Whether a session value counts as signed in: data holding a non-empty token. Loading (the stored
// token is still being read), none, an empty token and the error form all count as signed out.
bool isSignedIn(const state::AsyncValue<AuthSession> &session);

// The one place that writes the session. Tokens live in secure storage ("access_token" and
// "refresh_token"); the value is the access token.
class AuthSessionNotifier : public state::AsyncNotifier<AuthSession>
{
public:
    // The stored access token; none when nothing is stored. A failing read is the error form.
    QCoro::Task<AuthSession> build() override;

    // Stores the access token, then the refresh token when it is present and non-empty (an earlier
    // refresh token stays stored otherwise), then makes the access token the session value. A storage
    // failure is thrown and leaves the value as it was.
    QCoro::Task<> signIn(QString accessToken, std::optional<QString> refreshToken);

    // Deletes both tokens, then sets the value to none. A storage failure is thrown and leaves the
    // value as it was.
    QCoro::Task<> signOut();

    // Sets the value to none without touching secure storage: what is left when the service revoked
    // the session and the tokens could not be deleted.
    void endSessionInMemory();
};

extern const state::AsyncNotifierProvider<AuthSessionNotifier> authSessionProvider;

} // namespace velmora::auth
