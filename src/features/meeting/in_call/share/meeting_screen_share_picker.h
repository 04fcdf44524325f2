#pragma once

// The dialog where the user picks the screen or window to share: every shareable source as a titled
// thumbnail, listed once when the dialog opens. Nothing is captured here; the caller captures the
// source it receives.

#include "core/webrtc/desktop_capture_source.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace velmora::platform {
class WebRtcPlugin;
}

namespace velmora::meeting {

// Opens the in-window dialog titled `title` over the modal layer of `context`, listing the sources that
// `plugin` reports (screens and windows, thumbnails of 320x180). Completes with the picked source, or
// none when the user cancels, dismisses the dialog or there is no modal layer or plug-in.
QCoro::Task<std::optional<webrtc::DesktopCaptureSource>>
showMeetingDesktopScreenSharePicker(QWidget *context, platform::WebRtcPlugin *plugin, QString title);

} // namespace velmora::meeting
