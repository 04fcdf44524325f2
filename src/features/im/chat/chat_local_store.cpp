/*
 * Derives the user id and then the user's store from the auth profile provider on each call,
 * keeping nothing between calls.
 */
#include "features/im/chat/chat_local_store.h"

#include "features/auth/application/auth_profile.h"

namespace velmora::im {

std::optional<qint64> imSignedInUserId(state::ProviderContainer &container)
{
    const auto profile = container.read(auth::authProfileProvider);
    // Two levels are checked: the provider may have no value yet, and a value it has may be an
    // empty optional, meaning no user.
    if (!profile.hasValue() || !profile.value()->has_value())
        return std::nullopt;
    return profile.value()->value().id;
}

std::optional<ImReplayStore> imSignedInReplayStore(state::ProviderContainer &container)
{
    const std::optional<qint64> userId = imSignedInUserId(container);
    if (!userId || *userId <= 0)
        return std::nullopt;
    return ImReplayStore(container.read(imLocalCacheFolderProvider), *userId);
}

QCoro::Task<std::optional<ImReplayStore>> imSettledReplayStore(state::ProviderContainer &container)
{
    if (auto store = imSignedInReplayStore(container))
        co_return store;
    try {
        auto profile = container.future(auth::authProfileProvider);
        co_await profile;
    } catch (...) {
        co_return std::nullopt; // a failed profile: no user to store for
    }
    // Reads the profile again after the wait, since the attempt above found no user; it can still
    // be none when nobody is signed in. The container must outlive the wait.
    co_return imSignedInReplayStore(container);
}

} // namespace velmora::im
