#pragma once

// Compact JSON text with the keys in the order they were inserted (QJsonObject sorts its keys; message
// contents and request bodies need a fixed order). Strings and numbers come out byte for byte as
// QJsonDocument::Compact writes them: 64-bit integers exactly, doubles in their shortest form, and a
// NaN or infinity as null.

#include <QAnyStringView>
#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>

#include <concepts>
#include <cstddef>
#include <type_traits>

namespace velmora::json {

namespace detail {

// Each returns one JSON value as compact text.
QByteArray encodeString(QAnyStringView text);
QByteArray encodeInteger(qint64 number);
QByteArray encodeDouble(double number);
QByteArray encodeQJson(const QJsonValue &value);

template <typename T>
concept CharacterType = std::same_as<T, char> || std::same_as<T, char8_t> || std::same_as<T, char16_t>
                        || std::same_as<T, char32_t> || std::same_as<T, wchar_t>;

// Integers that fit qint64 (quint64 does not); characters and bools are not numbers here.
template <typename T>
concept JsonInteger = std::integral<T> && !std::same_as<T, bool> && !CharacterType<T>
                      && (std::is_signed_v<T> || sizeof(T) < sizeof(qint64));

template <typename T>
concept QtJson = std::same_as<T, QJsonValue> || std::same_as<T, QJsonObject> || std::same_as<T, QJsonArray>;

// Turns a value of any supported kind into JSON text. The overloads are templates where an implicit
// conversion would otherwise pick the wrong one (a pointer or a character literal becoming a bool).
inline QByteArray encode(QAnyStringView text) { return encodeString(text); }
inline QByteArray encode(const char *utf8) { return encodeString(QAnyStringView(utf8)); }
inline QByteArray encode(const QByteArray &utf8) { return encodeString(QAnyStringView(utf8)); }
inline QByteArray encode(std::nullptr_t) { return QByteArrayLiteral("null"); }
template <typename T>
    requires std::same_as<T, bool>
QByteArray encode(T flag)
{
    return flag ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
}
template <JsonInteger T>
QByteArray encode(T number)
{
    return encodeInteger(static_cast<qint64>(number));
}
template <std::floating_point T>
QByteArray encode(T number)
{
    return encodeDouble(static_cast<double>(number));
}
template <QtJson T>
QByteArray encode(const T &value)
{
    return encodeQJson(QJsonValue(value));
}

} // namespace detail

class OrderedJsonArray;

// A JSON object whose keys keep their insertion order. Inserting a key again replaces its value in
// its first place, as QJsonObject would replace it. Values: texts (QString, QStringView, QLatin1StringView,
// UTF-8 literals and QByteArray), integers, doubles, bools, nullptr, nested ordered objects and arrays, and Qt's
// QJsonValue / QJsonObject / QJsonArray (written as QJsonDocument would).
class OrderedJsonObject
{
public:
    template <typename V>
    OrderedJsonObject &insert(QAnyStringView key, const V &value)
    {
        return insertEncoded(key, detail::encode(value));
    }
    OrderedJsonObject &insert(QAnyStringView key, const char *utf8) { return insertEncoded(key, detail::encode(utf8)); }
    OrderedJsonObject &insert(QAnyStringView key, const OrderedJsonObject &object);
    OrderedJsonObject &insert(QAnyStringView key, const OrderedJsonArray &array);

    bool isEmpty() const { return m_members.isEmpty(); }
    qsizetype size() const { return m_members.size(); }

    QByteArray toJson() const;

private:
    struct Member
    {
        QByteArray key; // written form, quotes included
        QByteArray value;
    };

    OrderedJsonObject &insertEncoded(QAnyStringView key, QByteArray value);

    QList<Member> m_members;
};

// A JSON array of values of the same kinds as OrderedJsonObject takes.
class OrderedJsonArray
{
public:
    template <typename V>
    OrderedJsonArray &append(const V &value)
    {
        return appendEncoded(detail::encode(value));
    }
    OrderedJsonArray &append(const char *utf8) { return appendEncoded(detail::encode(utf8)); }
    OrderedJsonArray &append(const OrderedJsonObject &object);
    OrderedJsonArray &append(const OrderedJsonArray &array);

    bool isEmpty() const { return m_size == 0; }
    qsizetype size() const { return m_size; }

    QByteArray toJson() const;

private:
    OrderedJsonArray &appendEncoded(const QByteArray &value);

    QByteArray m_elements; // comma-separated written values
    qsizetype m_size = 0;
};

// The values as an array, in list order.
template <typename V>
OrderedJsonArray arrayOf(const QList<V> &values)
{
    OrderedJsonArray array;
    for (const V &value : values)
        array.append(value);
    return array;
}

} // namespace velmora::json
