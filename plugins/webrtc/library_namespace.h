#pragma once

// Inside velmora::plugins, "webrtc::" names libwebrtc's namespace, not the module's velmora::webrtc
// (the plug-in interface, which the plug-in names in full).

#include <api/scoped_refptr.h>

namespace webrtc {
}

namespace velmora::plugins {
namespace webrtc = ::webrtc;
} // namespace velmora::plugins
