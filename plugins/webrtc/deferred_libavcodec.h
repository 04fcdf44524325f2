#pragma once

namespace velmora::plugins {

// Opens libavcodec and its libavutil for libwebrtc's H.264 decoder if they are not open yet (see
// deferred_libavcodec.cpp). Throws LibraryUnavailable (deferred_library.h) when they cannot be opened;
// libwebrtc's H.264 decoder must then not be used.
void openLibavcodec();

} // namespace velmora::plugins
