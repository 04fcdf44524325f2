/*
 * Turns JSON values into typed C++ values and words the errors for those that do not fit. The free
 * read functions and ObjectReader share textAt, numberAt and int64At; ObjectReader first picks a
 * value with find(), and the key that matched goes into the message. An error from inside a nested
 * record or list gains its path on the way out, as rethrowAtIndex and rethrowAtKey each put one
 * step in front.
 */
#include "core/json/json_reader.h"

#include <cmath>
#include <stdexcept>

namespace velmora::json {

namespace {

QLatin1StringView typeName(QJsonValue::Type type)
{
    switch (type) {
    case QJsonValue::Null:
        return QLatin1StringView("null");
    case QJsonValue::Bool:
        return QLatin1StringView("a boolean");
    case QJsonValue::Double:
        return QLatin1StringView("a number");
    case QJsonValue::String:
        return QLatin1StringView("a string");
    case QJsonValue::Array:
        return QLatin1StringView("an array");
    case QJsonValue::Object:
        return QLatin1StringView("an object");
    case QJsonValue::Undefined:
        break;
    }
    return QLatin1StringView("nothing");
}

// `"key": ` in front of a message; nothing for a value without a key.
QString at(QLatin1StringView key)
{
    // A default-constructed view is null, which is how the readers of single values say that they
    // have no key. An empty key "" is not null and is still printed.
    if (key.isNull())
        return {};
    return QStringLiteral("\"%1\": ").arg(key);
}

[[noreturn]] void failType(QLatin1StringView key, QLatin1StringView expected, QJsonValue::Type got)
{
    throw JsonReadError(at(key) + QLatin1StringView("expected ") + expected + QLatin1StringView(", got ")
                        + typeName(got));
}

bool isAbsent(const QJsonValue &value)
{
    return value.isNull() || value.isUndefined();
}

QString textAt(const QJsonValue &value, QLatin1StringView key)
{
    if (!value.isString())
        failType(key, QLatin1StringView("a string"), value.type());
    return value.toString();
}

double numberAt(const QJsonValue &value, QLatin1StringView key)
{
    if (!value.isDouble())
        failType(key, QLatin1StringView("a number"), value.type());
    return value.toDouble();
}

// Truncates toward zero. Below 2^53 the double is exact, whatever the parser kept; above it the value
// is integral, and toInteger() gives the exact integer when it fits (a parsed integer is kept as one).
qint64 int64At(const QJsonValue &value, QLatin1StringView key)
{
    const double number = numberAt(value, key);
    // The cast drops the fraction: 2.9 gives 2 and -2.9 gives -2. NaN fails this comparison and
    // the next test too, so it ends in the throw.
    if (std::fabs(number) < 0x1p53)
        return static_cast<qint64>(number);
    if (std::isfinite(number)) {
        // toInteger() returns its argument, 0, when the value does not fit. A number of this
        // magnitude cannot be 0, so 0 serves as the sign of failure: 1e19 gives 0 and is refused.
        const qint64 exact = value.toInteger(0);
        if (exact != 0)
            return exact;
    }
    throw JsonReadError(at(key) + QLatin1StringView("expected a number within the 64-bit integer range, got ")
                        + QString::number(number));
}

} // namespace

Keys::Keys(std::initializer_list<const char *> keys)
{
    // m_keys has a fixed size, so a longer list must be stopped before the loop writes past its
    // end. This is a caller's mistake, not bad input, and handlers of JsonReadError do not catch
    // it.
    if (keys.size() > static_cast<std::size_t>(kMaxKeys))
        throw std::invalid_argument("velmora::json::Keys: too many alias keys");
    for (const char *key : keys)
        m_keys[m_count++] = QLatin1StringView(key);
}

QString readText(const QJsonValue &value)
{
    return textAt(value, {});
}

std::optional<QString> readOptionalText(const QJsonValue &value)
{
    if (isAbsent(value))
        return std::nullopt;
    return textAt(value, {});
}

qint64 readInt64(const QJsonValue &value)
{
    return int64At(value, {});
}

std::optional<qint64> readOptionalInt64(const QJsonValue &value)
{
    if (isAbsent(value))
        return std::nullopt;
    return int64At(value, {});
}

double readNumber(const QJsonValue &value)
{
    return numberAt(value, {});
}

std::optional<double> readOptionalNumber(const QJsonValue &value)
{
    if (isAbsent(value))
        return std::nullopt;
    return numberAt(value, {});
}

QJsonObject requireObject(const QJsonValue &body)
{
    if (!body.isObject())
        throw JsonReadError(QStringLiteral("expected an object, got %1").arg(typeName(body.type())));
    return body.toObject();
}

QJsonObject requireObject(const QJsonDocument &body)
{
    // A document has no type() to ask, so the message works it out: an array is named as such, and
    // an empty document reads as "got nothing".
    if (!body.isObject())
        throw JsonReadError(QStringLiteral("expected an object, got %1")
                                .arg(typeName(body.isArray() ? QJsonValue::Array : QJsonValue::Undefined)));
    return body.object();
}

QJsonArray requireArray(const QJsonValue &body)
{
    if (!body.isArray())
        throw JsonReadError(QStringLiteral("expected an array, got %1").arg(typeName(body.type())));
    return body.toArray();
}

QJsonArray requireArray(const QJsonDocument &body)
{
    if (!body.isArray())
        throw JsonReadError(QStringLiteral("expected an array, got %1")
                                .arg(typeName(body.isObject() ? QJsonValue::Object : QJsonValue::Undefined)));
    return body.array();
}

namespace detail {

void rethrowAtIndex(qsizetype index, const JsonReadError &error)
{
    // The two-argument arg() fills both places in one pass, so a "%1" or "%2" inside the error's
    // own text stays as it is.
    throw JsonReadError(QStringLiteral("[%1]: %2").arg(QString::number(index), error.message()));
}

// Paths grow from the inside out: a failure at "id" within "user" arrives as `"id": ...` and
// leaves as `"user": "id": ...`.
void rethrowAtKey(QLatin1StringView key, const JsonReadError &error)
{
    const QString inner = error.message();
    // `"items"[3]: ...` rather than `"items": [3]: ...`
    if (inner.startsWith(u'['))
        throw JsonReadError(QStringLiteral("\"%1\"%2").arg(key, inner));
    throw JsonReadError(at(key) + inner);
}

} // namespace detail

// A null counts as missing, so {"full_name": null, "nickName": "Ann"} gives "Ann" with the key
// "nickName". When no key has a value the result stays undefined; null is never returned, which is
// why callers test for undefined alone.
ObjectReader::Found ObjectReader::find(Keys keys) const
{
    for (QLatin1StringView key : keys) {
        QJsonValue value = m_object.value(key);
        if (!isAbsent(value))
            return {std::move(value), key};
    }
    return {};
}

QJsonValue ObjectReader::value(Keys keys) const
{
    return find(keys).value;
}

QString ObjectReader::text(Keys keys, const QString &fallback) const
{
    const Found found = find(keys);
    if (found.value.isUndefined())
        return fallback;
    // Passes the alias that matched, so the message names the key present in the JSON and not the
    // first one asked for.
    return textAt(found.value, found.key);
}

std::optional<QString> ObjectReader::optionalText(Keys keys) const
{
    const Found found = find(keys);
    if (found.value.isUndefined())
        return std::nullopt;
    return textAt(found.value, found.key);
}

qint64 ObjectReader::int64(Keys keys, qint64 fallback) const
{
    const Found found = find(keys);
    if (found.value.isUndefined())
        return fallback;
    return int64At(found.value, found.key);
}

std::optional<qint64> ObjectReader::optionalInt64(Keys keys) const
{
    const Found found = find(keys);
    if (found.value.isUndefined())
        return std::nullopt;
    return int64At(found.value, found.key);
}

double ObjectReader::number(Keys keys, double fallback) const
{
    const Found found = find(keys);
    if (found.value.isUndefined())
        return fallback;
    return numberAt(found.value, found.key);
}

std::optional<double> ObjectReader::optionalNumber(Keys keys) const
{
    const Found found = find(keys);
    if (found.value.isUndefined())
        return std::nullopt;
    return numberAt(found.value, found.key);
}

bool ObjectReader::flag(Keys keys) const
{
    const QJsonValue value = find(keys).value;
    return value.isBool() && value.toBool();
}

bool ObjectReader::flagUnlessFalse(Keys keys) const
{
    const QJsonValue value = find(keys).value;
    // An absent value counts as true, and so does one of another type, such as 0 or the text
    // "false".
    return !(value.isBool() && !value.toBool());
}

std::optional<bool> ObjectReader::optionalFlag(Keys keys) const
{
    const QJsonValue value = find(keys).value;
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

// Looks at the object directly, since find() stops at the first non-null value: for {"a": false,
// "b": true} and both keys this gives true, where flag() gives false.
bool ObjectReader::anyFlag(Keys keys) const
{
    for (QLatin1StringView key : keys) {
        const QJsonValue value = m_object.value(key);
        if (value.isBool() && value.toBool())
            return true;
    }
    return false;
}

std::optional<QJsonObject> ObjectReader::object(Keys keys) const
{
    // The type is tested after the alias is chosen: a text under the first key hides an object
    // under the second, and the result is none.
    const QJsonValue value = find(keys).value;
    if (!value.isObject())
        return std::nullopt;
    return value.toObject();
}

std::optional<QJsonArray> ObjectReader::array(Keys keys) const
{
    const QJsonValue value = find(keys).value;
    if (!value.isArray())
        return std::nullopt;
    return value.toArray();
}

} // namespace velmora::json
