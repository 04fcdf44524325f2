#pragma once

// The native plug-ins in the order in which the host registers them. The registration names are the ones
// the module looks services up by (kept equal to core/platform/plugin_names.h; a test checks it).

#include <array>
#include <string_view>

namespace velmora::host {

inline constexpr std::array<std::string_view, 9> kHostPluginOrder{
    "audio_playback",
    "file_saving",
    "file_selection",
    "cloud_platform_core", // linked into the executable itself, not a plug-in library of its own
    "secure_storage",
    "webrtc",
    "permissions",
    "audio_recording",
    "url_opening",
};

} // namespace velmora::host
