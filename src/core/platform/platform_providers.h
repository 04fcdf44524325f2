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
#include "core/platform/webrtc_plugin.h"
#include "core/state/providers.h"

namespace velmora::platform {

// The registry of native services that the host handed to the module; the module entry sets it, tests
// set a registry of fakes.
inline const auto pluginRegistryProvider = state::StateProvider<PluginRegistry *>([](state::Ref) {
    return static_cast<PluginRegistry *>(nullptr);
});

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

inline const auto secureStoragePluginProvider = state::Provider<SecureStoragePlugin *>([](state::Ref ref) {
    return findPlugin<SecureStoragePlugin>(ref, kSecureStoragePlugin);
});

inline const auto webRtcPluginProvider = state::Provider<WebRtcPlugin *>([](state::Ref ref) {
    return findPlugin<WebRtcPlugin>(ref, kWebRtcPlugin);
});

inline const auto audioPlaybackPluginProvider = state::Provider<AudioPlaybackPlugin *>([](state::Ref ref) {
    return findPlugin<AudioPlaybackPlugin>(ref, kAudioPlaybackPlugin);
});

// Video players come from the audio playback service: both live in the host's media library.
inline const auto videoPlaybackPluginProvider = state::Provider<VideoPlaybackPlugin *>([](state::Ref ref) {
    return findPlugin<VideoPlaybackPlugin>(ref, kAudioPlaybackPlugin);
});

inline const auto fileSavingPluginProvider = state::Provider<FileSavingPlugin *>([](state::Ref ref) {
    return findPlugin<FileSavingPlugin>(ref, kFileSavingPlugin);
});

inline const auto fileSelectionPluginProvider = state::Provider<FileSelectionPlugin *>([](state::Ref ref) {
    return findPlugin<FileSelectionPlugin>(ref, kFileSelectionPlugin);
});

inline const auto cloudPlatformCorePluginProvider = state::Provider<CloudPlatformCorePlugin *>([](state::Ref ref) {
    return findPlugin<CloudPlatformCorePlugin>(ref, kCloudPlatformCorePlugin);
});

inline const auto permissionsPluginProvider = state::Provider<PermissionsPlugin *>([](state::Ref ref) {
    return findPlugin<PermissionsPlugin>(ref, kPermissionsPlugin);
});

inline const auto audioRecordingPluginProvider = state::Provider<AudioRecordingPlugin *>([](state::Ref ref) {
    return findPlugin<AudioRecordingPlugin>(ref, kAudioRecordingPlugin);
});

inline const auto urlOpeningPluginProvider = state::Provider<UrlOpeningPlugin *>([](state::Ref ref) {
    return findPlugin<UrlOpeningPlugin>(ref, kUrlOpeningPlugin);
});

} // namespace velmora::platform
