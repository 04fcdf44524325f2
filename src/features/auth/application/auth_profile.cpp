/*
 * Keeps the signed-in user's profile in step with the session. A build watches the session and
 * fetches the profile, a refresh fetches it again through the same helper, and the two saving
 * methods publish the user that the repository returns. Methods that set the value after a wait
 * first check that their ref is still current, so a late answer cannot overwrite a newer build.
 */
#include "features/auth/application/auth_profile.h"

#include "features/auth/application/auth_session.h"
#include "features/auth/data/auth_repository.h"

#include "core/network/http_request_error.h"

namespace velmora::auth {

using ProfileValue = state::AsyncValue<std::optional<AuthUser>>;

// Static, with the ref passed by value, so the coroutine touches no notifier member across its
// wait.
QCoro::Task<std::optional<AuthUser>> AuthProfileNotifier::_safeFetchMe(state::Ref ref)
{
    const AuthRepository repository = ref.read(authRepositoryProvider);
    try {
        co_return co_await repository.fetchMe();
    } catch (const network::HttpRequestError &error) {
        const std::optional<int> status = error.statusCode();
        // An error without a status code equals neither number and is thrown on, as a 500 is.
        if (status == 401 || status == 403)
            co_return std::nullopt;
        throw;
    }
}

QCoro::Task<std::optional<AuthUser>> AuthProfileNotifier::build()
{
    const state::Ref self = ref();
    AuthSession token;
    try {
        token = co_await self.watchFuture(authSessionProvider);
    } catch (const state::ProviderDisposedError &) {
        // Caught ahead of the catch-all, which would otherwise turn a disposed provider into a
        // signed-out user.
        throw;
    } catch (...) {
        co_return std::nullopt; // a session that could not be read counts as signed out
    }
    // A build overtaken while it waited for the session stops here and sends no request.
    if (!token || token->isEmpty() || !self.isCurrent())
        co_return std::nullopt;
    co_return co_await _safeFetchMe(self);
}

QCoro::Task<std::optional<AuthUser>> AuthProfileNotifier::refreshProfile()
{
    const state::Ref self = ref();
    // The snapshot to return to on failure. If it was itself loading, going back would leave it
    // loading, so the error form is set instead.
    const ProfileValue before = state();
    setState(before.toLoading());
    std::optional<AuthUser> user;
    std::exception_ptr failure;
    try {
        user = co_await _safeFetchMe(self);
    } catch (...) {
        failure = std::current_exception();
    }
    // A session change meanwhile started a newer build, which owns the value now.
    if (self.isCurrent()) {
        // Never leave readers with a profile that stays loading (every user id would read as 0).
        if (failure)
            setState(before.isLoading() ? before.toError(failure) : before);
        else
            setState(ProfileValue::data(user));
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return user;
}

QCoro::Task<AuthUser> AuthProfileNotifier::updateProfile(QString fullName, QString companyName, QString avatarUrl,
                                                         QString email, QString phone)
{
    const state::Ref self = ref();
    const AuthRepository repository = self.read(authRepositoryProvider);
    AuthUser user = co_await repository.updateMe(fullName, companyName, avatarUrl, email, phone);
    // The caller gets the saved user even when the value is no longer this build's to set.
    if (self.isCurrent())
        setState(ProfileValue::data(user));
    co_return user;
}

QCoro::Task<AuthUser> AuthProfileNotifier::uploadAvatar(AvatarFile file)
{
    const state::Ref self = ref();
    const AuthRepository repository = self.read(authRepositoryProvider);
    AuthUser user = co_await repository.uploadAvatar(std::move(file));
    if (self.isCurrent())
        setState(ProfileValue::data(user));
    co_return user;
}

const state::AsyncNotifierProvider<AuthProfileNotifier> authProfileProvider;

} // namespace velmora::auth
