#pragma once

// How push data, realtime event data and stored lists read loosely typed values: as text, as a truthy
// flag and as an integer. Shared by the mute rule, the notifications and the push navigation.

#include <QJsonValue>
#include <QString>

#include <optional>

namespace velmora::im {

// The value's text: a string as it stands, a whole number without a fraction ("12"), another number
// in its shortest form ("7.9"), "true"/"false", "null" for null, compact JSON for arrays and objects,
// and the empty text for an absent value.
QString imPushValueText(const QJsonValue &value);

// True for the boolean true, or a value whose text, trimmed and lower-cased, is "1", "true" or "yes".
bool imPushIsTruthy(const QJsonValue &value);
bool imPushIsTruthy(const QString &text);

// An integer from a text (trimmed first); 0 when it is not a whole decimal number in range.
qint64 imPushParseInt(const QString &text);

// A number truncated towards zero, or a text parsed as above; none for a number outside the 64-bit
// range (and NaN). Other values give 0.
std::optional<qint64> imPushIntOf(const QJsonValue &value);

} // namespace velmora::im
