#include "core/platform/platform_providers.h"

namespace velmora::platform {

const state::StateProvider<PluginRegistry *> pluginRegistryProvider([](state::Ref) {
    return static_cast<PluginRegistry *>(nullptr);
});

const state::Provider<SecureStoragePlugin *> secureStoragePluginProvider([](state::Ref ref) {
    return findPlugin<SecureStoragePlugin>(ref, kSecureStoragePlugin);
});

const state::Provider<WebRtcPlugin *> webRtcPluginProvider([](state::Ref ref) {
    return findPlugin<WebRtcPlugin>(ref, kWebRtcPlugin);
});

const state::Provider<AudioPlaybackPlugin *> audioPlaybackPluginProvider([](state::Ref ref) {
    return findPlugin<AudioPlaybackPlugin>(ref, kAudioPlaybackPlugin);
});

const state::Provider<VideoPlaybackPlugin *> videoPlaybackPluginProvider([](state::Ref ref) {
    return findPlugin<VideoPlaybackPlugin>(ref, kAudioPlaybackPlugin);
});

const state::Provider<FileSavingPlugin *> fileSavingPluginProvider([](state::Ref ref) {
    return findPlugin<FileSavingPlugin>(ref, kFileSavingPlugin);
});

const state::Provider<FileSelectionPlugin *> fileSelectionPluginProvider([](state::Ref ref) {
    return findPlugin<FileSelectionPlugin>(ref, kFileSelectionPlugin);
});

const state::Provider<CloudPlatformCorePlugin *> cloudPlatformCorePluginProvider([](state::Ref ref) {
    return findPlugin<CloudPlatformCorePlugin>(ref, kCloudPlatformCorePlugin);
});

const state::Provider<PermissionsPlugin *> permissionsPluginProvider([](state::Ref ref) {
    return findPlugin<PermissionsPlugin>(ref, kPermissionsPlugin);
});

const state::Provider<AudioRecordingPlugin *> audioRecordingPluginProvider([](state::Ref ref) {
    return findPlugin<AudioRecordingPlugin>(ref, kAudioRecordingPlugin);
});

const state::Provider<UrlOpeningPlugin *> urlOpeningPluginProvider([](state::Ref ref) {
    return findPlugin<UrlOpeningPlugin>(ref, kUrlOpeningPlugin);
});

} // namespace velmora::platform
