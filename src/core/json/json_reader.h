#pragma once

// Typed reading of service JSON.
//
// Rules, the same for every reader:
// - a missing or null value gives the field's default;
// - a present value of another JSON type than the field's fails the whole read with JsonReadError;
// - a number becomes a 64-bit integer only when it fits: truncated toward zero, while NaN, infinities
//   and values outside the qint64 range are a type failure;
// - flags never fail: `flag` is true only for the JSON boolean true;
// - alias keys are tried in order and the first non-null value wins; that value alone is checked
//   against the field's type (a later alias is never consulted once an earlier one is non-null);
// - nested objects and lists of another type than expected read as absent (the service's records
//   treat them that way), but one bad element of a list fails the whole list read.

#include "core/json/json_read_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <initializer_list>
#include <optional>
#include <type_traits>
#include <utility>

namespace velmora::json {

// The key of a field and its aliases, in the order they are tried. Implicit from one key ("id") or
// from a braced list ({"full_name", "nickName"}). Keys are ASCII and must outlive the call.
class Keys
{
public:
    static constexpr qsizetype kMaxKeys = 4;

    constexpr Keys(const char *key) noexcept
        : m_keys{QLatin1StringView(key)}
        , m_count(1)
    {
    }
    Keys(std::initializer_list<const char *> keys);

    const QLatin1StringView *begin() const { return m_keys.data(); }
    const QLatin1StringView *end() const { return m_keys.data() + m_count; }

private:
    std::array<QLatin1StringView, kMaxKeys> m_keys{};
    qsizetype m_count = 0;
};

// Single values, for list elements and other values without a key. Null is a failure for the plain
// forms and none for the optional ones.
QString readText(const QJsonValue &value);
std::optional<QString> readOptionalText(const QJsonValue &value);
qint64 readInt64(const QJsonValue &value);
std::optional<qint64> readOptionalInt64(const QJsonValue &value);
double readNumber(const QJsonValue &value);
std::optional<double> readOptionalNumber(const QJsonValue &value);

// A whole response body that must be an object or a list; anything else (a list where an object is
// expected, a text, an empty document) fails with JsonReadError.
QJsonObject requireObject(const QJsonValue &body);
QJsonObject requireObject(const QJsonDocument &body);
QJsonArray requireArray(const QJsonValue &body);
QJsonArray requireArray(const QJsonDocument &body);

namespace detail {

template <typename R>
struct ListElement
{
    using Type = R;
    static constexpr bool kSkippable = false;
};

template <typename T>
struct ListElement<std::optional<T>>
{
    using Type = T;
    static constexpr bool kSkippable = true;
};

[[noreturn]] void rethrowAtIndex(qsizetype index, const JsonReadError &error);
[[noreturn]] void rethrowAtKey(QLatin1StringView key, const JsonReadError &error);

} // namespace detail

// Reads every element of a list with readElement(const QJsonValue &), which returns the element or,
// to leave an element out, a std::optional that is empty. A JsonReadError of any element fails the
// whole list; its message gets the element's index in front ("[3]: ...").
template <typename F>
auto readList(const QJsonArray &array, F &&readElement)
{
    using Result = std::remove_cvref_t<std::invoke_result_t<F &, const QJsonValue &>>;
    using Element = detail::ListElement<Result>;
    QList<typename Element::Type> list;
    list.reserve(array.size());
    for (qsizetype i = 0, n = array.size(); i < n; ++i) {
        try {
            if constexpr (Element::kSkippable) {
                if (auto element = std::invoke(readElement, array.at(i)))
                    list.append(std::move(*element));
            } else {
                list.append(std::invoke(readElement, array.at(i)));
            }
        } catch (const JsonReadError &error) {
            detail::rethrowAtIndex(i, error);
        }
    }
    return list;
}

// Reads the object elements of a list with readObject(const QJsonObject &), typically a record's
// fromJson; elements that are not objects are skipped. A failing object fails the whole list.
template <typename F>
auto readObjectList(const QJsonArray &array, F &&readObject)
{
    using Result = std::remove_cvref_t<std::invoke_result_t<F &, const QJsonObject &>>;
    using Element = detail::ListElement<Result>;
    return readList(array, [&readObject](const QJsonValue &value) -> std::optional<typename Element::Type> {
        if (!value.isObject())
            return std::nullopt;
        return std::invoke(readObject, value.toObject());
    });
}

// Typed access to the fields of one JSON object. Copying the object only shares it.
class ObjectReader
{
public:
    explicit ObjectReader(QJsonObject object)
        : m_object(std::move(object))
    {
    }

    // The first non-null value among the keys, undefined when there is none. For fields whose rule
    // the typed readers below do not cover (e.g. a value that may be a text or a number).
    QJsonValue value(Keys keys) const;

    QString text(Keys keys, const QString &fallback = {}) const;
    std::optional<QString> optionalText(Keys keys) const;

    qint64 int64(Keys keys, qint64 fallback = 0) const;
    std::optional<qint64> optionalInt64(Keys keys) const;

    double number(Keys keys, double fallback = 0) const;
    std::optional<double> optionalNumber(Keys keys) const;

    // True only when the value is the JSON boolean true.
    bool flag(Keys keys) const;
    // False only when the value is the JSON boolean false.
    bool flagUnlessFalse(Keys keys) const;
    // The JSON boolean as sent; none for any other value.
    std::optional<bool> optionalFlag(Keys keys) const;
    // True when any of the keys holds the JSON boolean true (not an alias rule: every key is looked at).
    bool anyFlag(Keys keys) const;

    // The value when it is an object (or a list); none for anything else.
    std::optional<QJsonObject> object(Keys keys) const;
    std::optional<QJsonArray> array(Keys keys) const;

    // A nested record read by readObject(const QJsonObject &); none when the value is not an object.
    // A failure inside gets the key in front of its message.
    template <typename F>
    auto object(Keys keys, F &&readObject) const
        -> std::optional<std::remove_cvref_t<std::invoke_result_t<F &, const QJsonObject &>>>
    {
        const Found found = find(keys);
        if (!found.value.isObject())
            return std::nullopt;
        try {
            return std::invoke(readObject, found.value.toObject());
        } catch (const JsonReadError &error) {
            detail::rethrowAtKey(found.key, error);
        }
    }

    // A list read as by readList; empty when the value is not a list.
    template <typename F>
    auto list(Keys keys, F &&readElement) const
    {
        using List = decltype(readList(std::declval<const QJsonArray &>(), readElement));
        const Found found = find(keys);
        if (!found.value.isArray())
            return List();
        try {
            return readList(found.value.toArray(), readElement);
        } catch (const JsonReadError &error) {
            detail::rethrowAtKey(found.key, error);
        }
    }

    // A list of records read as by readObjectList; empty when the value is not a list.
    template <typename F>
    auto objectList(Keys keys, F &&readObject) const
    {
        using List = decltype(readObjectList(std::declval<const QJsonArray &>(), readObject));
        const Found found = find(keys);
        if (!found.value.isArray())
            return List();
        try {
            return readObjectList(found.value.toArray(), readObject);
        } catch (const JsonReadError &error) {
            detail::rethrowAtKey(found.key, error);
        }
    }

private:
    struct Found
    {
        QJsonValue value = QJsonValue(QJsonValue::Undefined);
        QLatin1StringView key;
    };

    Found find(Keys keys) const;

    QJsonObject m_object;
};

} // namespace velmora::json
