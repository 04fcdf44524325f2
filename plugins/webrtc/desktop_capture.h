#pragma once

// Screens and windows on X11: the list with thumbnails, and a capture track of one of them. Internal to
// the plug-in.

#include "core/webrtc/desktop_capture_source.h"
#include "core/webrtc/media_constraints.h"
#include "core/webrtc/media_stream.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSize>

#include <memory>

namespace velmora::plugins {

class WebRtcEngine;

// Source ids are "screen:<n>" and "window:<n>". Fails (PlatformException "desktopCapture") without an X
// display.
QCoro::Task<QList<velmora::webrtc::DesktopCaptureSource>> listDesktopSources(bool screens, bool windows,
                                                                             QSize thumbnailSize);

// A stream with one video track capturing the source that the constraints' deviceId names (the first
// screen without one), at their frame rate (15 per second by default). Fails for a source that does not
// exist.
QCoro::Task<std::shared_ptr<velmora::webrtc::MediaStream>>
captureDisplay(std::shared_ptr<WebRtcEngine> engine, velmora::webrtc::MediaConstraints constraints);

} // namespace velmora::plugins
