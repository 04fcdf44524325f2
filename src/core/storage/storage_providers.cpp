/*
 * Wires up storage for the rest of the program in two separate chains. The preferences path feeds
 * one asynchronous load of PlatformPreferences, whose shared pointer the PreferencesStore then
 * wraps; TokenStorage is built without waiting for either, around the service found under the
 * secure storage plugin key.
 */
#include "core/storage/storage_providers.h"

#include "core/platform/platform_providers.h"

#include <QStandardPaths>

namespace velmora::storage {

QString defaultPreferencesFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
           + QStringLiteral("/preferences.json");
}

const state::Provider<QString> preferencesFilePathProvider([](state::Ref) {
    return defaultPreferencesFilePath();
});

const state::FutureProvider<std::shared_ptr<PlatformPreferences>> platformPreferencesProvider(
    [](state::Ref ref) -> QCoro::Task<std::shared_ptr<PlatformPreferences>> {
        co_return co_await PlatformPreferences::load(ref.read(preferencesFilePathProvider));
    });

const state::FutureProvider<PreferencesStore> preferencesStoreProvider(
    [](state::Ref ref) -> QCoro::Task<PreferencesStore> {
        // If awaiting the load throws, no store is built and the exception leaves through this
        // task.
        co_return PreferencesStore(co_await ref.watchFuture(platformPreferencesProvider));
    });

const state::Provider<TokenStorage> tokenStorageProvider([](state::Ref ref) {
    return TokenStorage(platform::findService(ref, platform::kSecureStoragePlugin));
});

} // namespace velmora::storage
