/*
 * Parses capture constraints from JSON and later turns them into a concrete capture format.
 * fromJson() settles whether audio and video are wanted and hands a video object to
 * videoConstraintsOf(), which collects the numbers and texts. Numbers stay optional until
 * captureFormat() brings in the caller's fallback, so an absent value remains distinct from a
 * requested one. Values of an unexpected type count as absent.
 */
#include "core/webrtc/media_constraints.h"

#include <algorithm>
#include <cmath>

namespace velmora::webrtc {

namespace {

struct Range
{
    std::optional<double> ideal;
    std::optional<double> max;
};

std::optional<double> finite(const QJsonValue &value)
{
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return std::nullopt;
    return value.toDouble();
}

Range rangeOf(const QJsonObject &video, const QString &key)
{
    const QJsonValue value = video.value(key);
    if (value.isDouble())
        return {.ideal = finite(value)};
    // toObject() gives an empty object for any other type, so a text or a missing key ends as a
    // range with neither value.
    const QJsonObject object = value.toObject();
    Range range{.ideal = finite(object.value(QLatin1String("ideal"))), .max = finite(object.value(QLatin1String("max")))};
    // An exact value stands in only when there is no usable ideal, and a maximum can still lower
    // it.
    if (!range.ideal)
        range.ideal = finite(object.value(QLatin1String("exact")));
    return range;
}

QString textOrExact(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    const QJsonObject object = value.toObject();
    const QJsonValue exact = object.value(QLatin1String("exact"));
    // Here exact wins over ideal, the reverse of rangeOf(); with neither a text, the result is
    // empty.
    return exact.isString() ? exact.toString() : object.value(QLatin1String("ideal")).toString();
}

VideoConstraints videoConstraintsOf(const QJsonObject &video)
{
    VideoConstraints result;
    const QJsonObject mandatory = video.value(QLatin1String("mandatory")).toObject();
    auto read = [&](const char *name, std::optional<double> &ideal, std::optional<double> &max) {
        Range range = rangeOf(video, QLatin1String(name));
        // The fallback to "mandatory" is per key and whole: a top-level width of {"max": 640}
        // hides a mandatory width of 1280, leaving a cap of 640 and no ideal.
        if (!range.ideal && !range.max)
            range = rangeOf(mandatory, QLatin1String(name));
        ideal = range.ideal;
        max = range.max;
    };
    read("width", result.idealWidth, result.maxWidth);
    read("height", result.idealHeight, result.maxHeight);
    read("frameRate", result.idealFrameRate, result.maxFrameRate);
    result.facingMode = textOrExact(video.value(QLatin1String("facingMode")));
    result.deviceId = textOrExact(video.value(QLatin1String("deviceId")));
    return result;
}

// The maximum caps the fallback too: no ideal, a maximum of 640 and a fallback of 1280 give 640.
// Clamping follows rounding, so 0.4 rounds to 0 and is raised to 1.
int resolve(std::optional<double> ideal, std::optional<double> max, int fallback, int upper)
{
    double value = ideal.value_or(fallback);
    if (max)
        value = std::min(value, *max);
    return std::clamp(int(std::lround(value)), 1, upper);
}

} // namespace

CaptureFormat VideoConstraints::captureFormat(CaptureFormat fallback) const
{
    return {.width = resolve(idealWidth, maxWidth, fallback.width, 4096),
            .height = resolve(idealHeight, maxHeight, fallback.height, 4096),
            .frameRate = resolve(idealFrameRate, maxFrameRate, fallback.frameRate, 60)};
}

MediaConstraints MediaConstraints::fromJson(const QJsonObject &constraints)
{
    MediaConstraints result;
    const QJsonValue audio = constraints.value(QLatin1String("audio"));
    // An audio object asks for audio even when empty; its contents are not kept.
    result.audio = audio.isObject() || audio.toBool(false);
    const QJsonValue video = constraints.value(QLatin1String("video"));
    // A plain true yields constraints with nothing set, so captureFormat() works from its
    // fallback; false or a missing key leaves video unset.
    if (video.isObject())
        result.video = videoConstraintsOf(video.toObject());
    else if (video.toBool(false))
        result.video = VideoConstraints{};
    return result;
}

} // namespace velmora::webrtc
