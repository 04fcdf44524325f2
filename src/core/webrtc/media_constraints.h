#pragma once

#include <QJsonObject>
#include <QSize>
#include <QString>

#include <optional>

namespace velmora::webrtc {

// The size and rate a capture runs at.
struct CaptureFormat
{
    int width = 0;
    int height = 0;
    int frameRate = 0;
};

// The video part of getUserMedia's or getDisplayMedia's constraints: sizes and rates as a number, or as
// {"ideal": n, "max": n} (also under "mandatory"), "facingMode" and "deviceId" (text or {"exact": text}).
struct VideoConstraints
{
    std::optional<double> idealWidth, maxWidth;
    std::optional<double> idealHeight, maxHeight;
    std::optional<double> idealFrameRate, maxFrameRate;
    QString facingMode;
    QString deviceId;

    // The format to capture at: the ideal values capped by the maxima, `fallback` for what is not
    // asked for; never below 1 pixel or 1 frame per second, never above 4096 pixels or 60 per second.
    CaptureFormat captureFormat(CaptureFormat fallback) const;
};

// {"audio": true | false | {...}, "video": true | false | {...}}, as the engines write them.
struct MediaConstraints
{
    bool audio = false;
    std::optional<VideoConstraints> video;

    static MediaConstraints fromJson(const QJsonObject &constraints);
};

} // namespace velmora::webrtc
