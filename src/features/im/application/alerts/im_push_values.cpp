/*
 * Turns loosely typed JSON values into text, flags and integers, so that 12, "12" and " 12 " can
 * be treated alike. The flag test for non-boolean values goes through the text form, and the
 * integer reader sends strings through the text parser. Nothing here throws on bad input; it ends
 * as false, 0, an empty text or no value.
 */
#include "features/im/application/alerts/im_push_values.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <cmath>

namespace velmora::im {

QString imPushValueText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // Below 9.0e15, which is under 2^53, a double holds every whole number exactly, so the
        // cast loses nothing. The finite test comes first because infinity and NaN have no integer
        // to cast to.
        if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 9.0e15)
            return QString::number(qint64(number));
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

bool imPushIsTruthy(const QString &text)
{
    const QString normalised = text.trimmed().toLower();
    return normalised == QLatin1String("1") || normalised == QLatin1String("true")
        || normalised == QLatin1String("yes");
}

bool imPushIsTruthy(const QJsonValue &value)
{
    // Other types are judged by their text: the number 1 reads "1" and is true, while 2 is false.
    if (value.isBool())
        return value.toBool();
    return imPushIsTruthy(imPushValueText(value));
}

qint64 imPushParseInt(const QString &text)
{
    bool ok = false;
    // Base 10 is fixed, so "0x10" gives 0. A fraction fails as well: the text "12.5" gives 0,
    // although the number 12.5 gives 12 in imPushIntOf.
    const qint64 parsed = text.trimmed().toLongLong(&ok, 10);
    return ok ? parsed : 0;
}

std::optional<qint64> imPushIntOf(const QJsonValue &value)
{
    if (value.isDouble()) {
        // Truncation goes towards zero, so 7.9 becomes 7 and -2.9 becomes -2.
        const double number = std::trunc(value.toDouble());
        // 2^63 is exactly representable; anything at or beyond it (and NaN) has no 64-bit value.
        if (!(number >= -9223372036854775808.0 && number < 9223372036854775808.0))
            return std::nullopt;
        return qint64(number);
    }
    if (value.isString())
        return imPushParseInt(value.toString());
    return 0;
}

} // namespace velmora::im
