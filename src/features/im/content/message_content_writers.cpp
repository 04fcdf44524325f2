/*
 * Builds the JSON text for outgoing image, video, file, audio and location messages. Each function
 * fills an ordered object and passes it to text(), which decodes the UTF-8 bytes into a QString.
 * The keys are ones that the functions in message_content_readers.cpp look up, so a renamed key
 * must change on both sides.
 */
#include "features/im/content/message_content_writers.h"

#include "core/json/ordered_json.h"

#include <cmath>

namespace velmora::im {

namespace {

QString text(const json::OrderedJsonObject &object)
{
    return QString::fromUtf8(object.toJson());
}

} // namespace

QString imImageContentJson(const QString &url)
{
    return text(json::OrderedJsonObject().insert("url", url));
}

QString imVideoContentJson(const QString &url)
{
    return text(json::OrderedJsonObject().insert("url", url));
}

QString imFileContentJson(const QString &url, const std::optional<QString> &uploadedName, const QString &pickedName)
{
    // A missing upload name becomes empty, so one test covers both missing and blank names.
    const QString uploaded = uploadedName.value_or(QString()).trimmed();
    return text(json::OrderedJsonObject().insert("url", url).insert("name", uploaded.isEmpty() ? pickedName : uploaded));
}

QString imAudioContentJson(const QString &url, double durationSec)
{
    // Scaling by 100 before rounding keeps two decimals: 3.14159 becomes 314.159, then 314, then
    // 3.14.
    const double rounded = std::round(durationSec * 100.0) / 100.0;
    return text(json::OrderedJsonObject().insert("url", url).insert("durationSec", rounded));
}

QString imLocationContentJson(double lat, double lng, const QString &label)
{
    return text(json::OrderedJsonObject().insert("lat", lat).insert("lng", lng).insert("label", label));
}

} // namespace velmora::im
