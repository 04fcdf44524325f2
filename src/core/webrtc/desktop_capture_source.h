#pragma once

#include <QByteArray>
#include <QString>

namespace velmora::webrtc {

enum class DesktopSourceType { screen, window };

// A screen or window that can be captured (getDisplayMedia with {"deviceId": {"exact": id}}).
struct DesktopCaptureSource
{
    QString id;
    QString name;
    DesktopSourceType type = DesktopSourceType::screen;
    // PNG of the requested size (the picture scaled to fit, centred on black); empty when none was
    // asked for or the source could not be captured.
    QByteArray thumbnail;
};

} // namespace velmora::webrtc
