/*
 * Gives the module its access to the host's native services as providers. A lookup watches
 * pluginRegistryProvider, finds the object under its registration name and casts it to the wanted
 * interface, so setting another registry makes it run again. A null registry, an unregistered
 * name, a destroyed service or an object lacking the interface all end as nullptr, which users of
 * these providers must expect.
 */
#include "core/platform/platform_providers.h"

namespace velmora::platform {
namespace {

// The registered service `name` as `Interface`, looked up again whenever the registry changes.
template<typename Interface>
state::Provider<Interface *> pluginLookup(QLatin1StringView name)
{
    return state::Provider<Interface *>([name](state::Ref ref) { return findPlugin<Interface>(ref, name); });
}

} // namespace

// Starts as nullptr, so until a registry is set the lookups below give nullptr.
const state::StateProvider<PluginRegistry *> pluginRegistryProvider([](state::Ref) {
    return static_cast<PluginRegistry *>(nullptr);
});

const state::Provider<SecureStoragePlugin *> secureStoragePluginProvider =
    pluginLookup<SecureStoragePlugin>(kSecureStoragePlugin);
const state::Provider<AudioPlaybackPlugin *> audioPlaybackPluginProvider =
    pluginLookup<AudioPlaybackPlugin>(kAudioPlaybackPlugin);
// Uses the audio service's name: the cast takes the video interface from that same object, which
// must therefore declare both interfaces to Qt.
const state::Provider<VideoPlaybackPlugin *> videoPlaybackPluginProvider =
    pluginLookup<VideoPlaybackPlugin>(kAudioPlaybackPlugin);
const state::Provider<FileSavingPlugin *> fileSavingPluginProvider = pluginLookup<FileSavingPlugin>(kFileSavingPlugin);
const state::Provider<FileSelectionPlugin *> fileSelectionPluginProvider =
    pluginLookup<FileSelectionPlugin>(kFileSelectionPlugin);
const state::Provider<CloudPlatformCorePlugin *> cloudPlatformCorePluginProvider =
    pluginLookup<CloudPlatformCorePlugin>(kCloudPlatformCorePlugin);
const state::Provider<PermissionsPlugin *> permissionsPluginProvider =
    pluginLookup<PermissionsPlugin>(kPermissionsPlugin);
const state::Provider<AudioRecordingPlugin *> audioRecordingPluginProvider =
    pluginLookup<AudioRecordingPlugin>(kAudioRecordingPlugin);
const state::Provider<UrlOpeningPlugin *> urlOpeningPluginProvider = pluginLookup<UrlOpeningPlugin>(kUrlOpeningPlugin);

} // namespace velmora::platform
