#pragma once

#include "core/platform/platform_providers.h"
#include "core/state/providers.h"
#include "core/storage/platform_preferences.h"
#include "core/storage/preferences_store.h"
#include "core/storage/token_storage.h"

#include <memory>

namespace velmora::storage {

// Where the preferences live: preferences.json in the application's local data folder. Tests
// override it with a file of their own.
QString defaultPreferencesFilePath();
inline const auto preferencesFilePathProvider = state::Provider<QString>([](state::Ref) {
    return defaultPreferencesFilePath();
});

// The process-wide preferences, loaded once. Subsystems read it directly for their own keys
// (core/storage/preference_keys.h lists them all).
inline const auto platformPreferencesProvider = state::FutureProvider<std::shared_ptr<PlatformPreferences>>(
    [](state::Ref ref) -> QCoro::Task<std::shared_ptr<PlatformPreferences>> {
        co_return co_await PlatformPreferences::load(ref.read(preferencesFilePathProvider));
    });

inline const auto preferencesStoreProvider = state::FutureProvider<PreferencesStore>(
    [](state::Ref ref) -> QCoro::Task<PreferencesStore> {
        co_return PreferencesStore(co_await ref.watchFuture(platformPreferencesProvider));
    });

// The tokens in the registered secure storage service (the service object itself, so that the handle
// notices when it is destroyed).
inline const auto tokenStorageProvider = state::Provider<TokenStorage>([](state::Ref ref) {
    return TokenStorage(platform::findService(ref, platform::kSecureStoragePlugin));
});

} // namespace velmora::storage
