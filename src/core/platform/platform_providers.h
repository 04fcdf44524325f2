#pragma once

#include "core/platform/audio_playback_plugin.h"
#include "core/platform/audio_recording_plugin.h"
#include "core/platform/cloud_platform_core_plugin.h"
#include "core/platform/file_saving_plugin.h"
#include "core/platform/file_selection_plugin.h"
#include "core/platform/permissions_plugin.h"
#include "core/platform/plugin_names.h"
#include "core/platform/plugin_registry.h"
#include "core/platform/secure_storage_plugin.h"
#include "core/platform/url_opening_plugin.h"
#include "core/platform/video_playback_plugin.h"
#include "core/state/providers.h"

namespace velmora::platform {

// The registry of native services that the host handed to the module; the module entry sets it, tests
// set a registry of fakes.
extern const state::StateProvider<PluginRegistry *> pluginRegistryProvider;

// A registered service object by name, or nullptr when the host registered none.
inline QObject *findService(state::Ref ref, QLatin1StringView name)
{
    PluginRegistry *registry = ref.watch(pluginRegistryProvider);
    return registry ? registry->service(QString(name)) : nullptr;
}

// A registered service by name and interface, or nullptr when the host registered none.
template<typename Interface>
Interface *findPlugin(state::Ref ref, QLatin1StringView name)
{
    return qobject_cast<Interface *>(findService(ref, name));
}

extern const state::Provider<SecureStoragePlugin *> secureStoragePluginProvider;

extern const state::Provider<AudioPlaybackPlugin *> audioPlaybackPluginProvider;

// Video players come from the audio playback service: both live in the host's media library.
extern const state::Provider<VideoPlaybackPlugin *> videoPlaybackPluginProvider;

extern const state::Provider<FileSavingPlugin *> fileSavingPluginProvider;

extern const state::Provider<FileSelectionPlugin *> fileSelectionPluginProvider;

extern const state::Provider<CloudPlatformCorePlugin *> cloudPlatformCorePluginProvider;

extern const state::Provider<PermissionsPlugin *> permissionsPluginProvider;

extern const state::Provider<AudioRecordingPlugin *> audioRecordingPluginProvider;

extern const state::Provider<UrlOpeningPlugin *> urlOpeningPluginProvider;

} // namespace velmora::platform
