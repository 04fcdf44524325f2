/*
 * Holds the names by which services are registered and found; the registry compares them exactly,
 * so a spelling that differs between host and module yields nullptr at run time, not a build
 * error.
 */
#pragma once

#include <QLatin1StringView>

#include <array>

namespace velmora::platform {

// Registration names of the native services, in the order in which the host registers them.
inline constexpr QLatin1StringView kAudioPlaybackPlugin{"audio_playback"};
inline constexpr QLatin1StringView kFileSavingPlugin{"file_saving"};
inline constexpr QLatin1StringView kFileSelectionPlugin{"file_selection"};
inline constexpr QLatin1StringView kCloudPlatformCorePlugin{"cloud_platform_core"};
inline constexpr QLatin1StringView kSecureStoragePlugin{"secure_storage"};
inline constexpr QLatin1StringView kWebRtcPlugin{"webrtc"};
inline constexpr QLatin1StringView kPermissionsPlugin{"permissions"};
inline constexpr QLatin1StringView kAudioRecordingPlugin{"audio_recording"};
inline constexpr QLatin1StringView kUrlOpeningPlugin{"url_opening"};

// A new service needs an entry here too, and the size must grow with it: a tenth name in an array
// of 9 does not compile.
inline constexpr std::array<QLatin1StringView, 9> kPluginRegistrationOrder{
    kAudioPlaybackPlugin, kFileSavingPlugin, kFileSelectionPlugin, kCloudPlatformCorePlugin, kSecureStoragePlugin,
    kWebRtcPlugin,        kPermissionsPlugin, kAudioRecordingPlugin, kUrlOpeningPlugin,
};

} // namespace velmora::platform
