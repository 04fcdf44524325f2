#pragma once

namespace velmora::plugins {

// Opens libavcodec and its libavutil if they are not open yet (see deferred_libavcodec.cpp); false when it cannot be opened,
// and libwebrtc's H.264 decoder must then not be used.
bool openLibavcodec();

} // namespace velmora::plugins
