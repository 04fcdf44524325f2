#pragma once

#include "core/state/providers.h"
#include "core/storage/platform_preferences.h"
#include "core/storage/preferences_store.h"
#include "core/storage/token_storage.h"

#include <memory>

namespace velmora::storage {

// Where the preferences live: preferences.json in the application's local data folder. Tests
// override it with a file of their own.
QString defaultPreferencesFilePath();
extern const state::Provider<QString> preferencesFilePathProvider;

// The process-wide preferences, loaded once. Subsystems read it directly for their own keys
// (core/storage/preference_keys.h lists them all).
extern const state::FutureProvider<std::shared_ptr<PlatformPreferences>> platformPreferencesProvider;

extern const state::FutureProvider<PreferencesStore> preferencesStoreProvider;

// The tokens in the registered secure storage service (the service object itself, so that the handle
// notices when it is destroyed).
extern const state::Provider<TokenStorage> tokenStorageProvider;

} // namespace velmora::storage
