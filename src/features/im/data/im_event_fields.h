#pragma once

// Reading the fields of realtime event data: numbers are truncated to integers, a missing number is 0
// and a missing text is empty; a present value of another type throws JsonReadError.

#include <QJsonObject>
#include <QString>

namespace velmora::im {

qint64 imEventInt(const QJsonObject &data, QLatin1StringView key);
QString imEventText(const QJsonObject &data, QLatin1StringView key);
// The boolean true, or a value whose text form, trimmed and lower-cased, is "1", "true" or "yes".
bool imEventTruthy(const QJsonValue &value);
// A value's text form: texts as they are, numbers in decimal, booleans as "true"/"false", else "".
QString imEventTextForm(const QJsonValue &value);

} // namespace velmora::im
