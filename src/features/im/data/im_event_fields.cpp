/*
 * Reads values from event JSON in two ways. The two keyed readers give a default for a missing
 * field but throw on a wrong type, while the other two accept whatever value they get. Truthiness
 * is judged on the text form, so numbers and texts follow one rule.
 */
#include "features/im/data/im_event_fields.h"

#include "core/json/json_read_error.h"

#include <cmath>

namespace velmora::im {

qint64 imEventInt(const QJsonObject &data, QLatin1StringView key)
{
    const QJsonValue value = data.value(key);
    if (value.isUndefined() || value.isNull())
        return 0;
    if (!value.isDouble())
        throw json::JsonReadError(QStringLiteral("%1 is not a number").arg(key));
    // Drops the fraction toward zero: 12.9 gives 12, -12.9 gives -12. The range check has to
    // precede the cast, since converting a double beyond 64 bits is undefined.
    const double number = std::trunc(value.toDouble());
    // Beyond what a 64-bit id can hold: not an id of ours.
    if (!std::isfinite(number) || std::fabs(number) > 9.0e18)
        throw json::JsonReadError(QStringLiteral("%1 is out of range").arg(key));
    return qint64(number);
}

QString imEventText(const QJsonObject &data, QLatin1StringView key)
{
    const QJsonValue value = data.value(key);
    if (value.isUndefined() || value.isNull())
        return QString();
    if (!value.isString())
        throw json::JsonReadError(QStringLiteral("%1 is not a text").arg(key));
    return value.toString();
}

QString imEventTextForm(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isDouble()) {
        const double number = value.toDouble();
        // Whole numbers this small are exact in a double, so 5.0 becomes "5"; the rest get 17
        // digits, enough to restore the same double.
        if (number == std::trunc(number) && std::fabs(number) < 9.0e15)
            return QString::number(qint64(number));
        return QString::number(number, 'g', 17);
    }
    return QString();
}

bool imEventTruthy(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool();
    // The number 1 becomes "1" and counts, 2 does not; null, lists and objects become empty and
    // give false.
    const QString text = imEventTextForm(value).trimmed().toLower();
    return text == u"1" || text == u"true" || text == u"yes";
}

} // namespace velmora::im
