#pragma once

// The contents the senders write for rich messages: one compact JSON object each, keys in a fixed order.

#include <QString>

#include <optional>

namespace velmora::im {

// The one location the composer sends: a fixed demonstration point.
inline constexpr double kDemoLocationLat = 39.9042;
inline constexpr double kDemoLocationLng = 116.4074;
inline constexpr char16_t kDemoLocationLabel[] = u"示例位置（北京）";

// {"url"}: the uploaded image.
QString imImageContentJson(const QString &url);
// {"url"}: the uploaded video (no poster).
QString imVideoContentJson(const QString &url);
// {"url", "name"}: the upload's name when it has one that is not blank, else the picked file's name.
QString imFileContentJson(const QString &url, const std::optional<QString> &uploadedName, const QString &pickedName);
// {"url", "durationSec"}: the length as a number rounded to two decimals.
QString imAudioContentJson(const QString &url, double durationSec);
// {"lat", "lng", "label"}: degrees as numbers.
QString imLocationContentJson(double lat, double lng, const QString &label);

} // namespace velmora::im
