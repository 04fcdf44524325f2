/*
 * Builds compact JSON text whose members keep the order of their insertion. Each key and value is
 * encoded when it is added, so objects and arrays hold finished fragments that toJson() joins with
 * punctuation. A nested object or array is copied in as text at that moment, and later changes to
 * it do not reach its parent.
 */
#include "core/json/ordered_json.h"

#include <QJsonDocument>
#include <QLocale>
#include <QString>

#include <cmath>

namespace velmora::json {

namespace {

// Expects 0 to 15; letters come out in lower case.
char hexDigit(uint value)
{
    return static_cast<char>(value < 10 ? '0' + value : 'a' + value - 10);
}

// Writes one ASCII character as JSON writes it inside a string; at most 6 bytes.
char *writeAscii(char *cursor, char16_t c)
{
    if (c >= 0x20 && c != u'"' && c != u'\\') {
        *cursor++ = static_cast<char>(c);
        return cursor;
    }
    *cursor++ = '\\';
    switch (c) {
    case u'"':
        *cursor++ = '"';
        break;
    case u'\\':
        *cursor++ = '\\';
        break;
    case u'\b':
        *cursor++ = 'b';
        break;
    case u'\f':
        *cursor++ = 'f';
        break;
    case u'\n':
        *cursor++ = 'n';
        break;
    case u'\r':
        *cursor++ = 'r';
        break;
    case u'\t':
        *cursor++ = 't';
        break;
    default:
        *cursor++ = 'u';
        *cursor++ = '0';
        *cursor++ = '0';
        *cursor++ = hexDigit(c >> 4);
        *cursor++ = hexDigit(c & 0xf);
    }
    return cursor;
}

// Makes room for the worst case (6 bytes per input unit), writes through a pointer, then trims.
template <typename Write>
void appendWithin(QByteArray &out, qsizetype units, Write write)
{
    // Text already in the buffer, such as the opening quote, is kept; writing begins behind it.
    const qsizetype start = out.size();
    out.resize(start + 6 * units);
    // Taken after the resize, which may have moved the buffer.
    char *const begin = out.data();
    char *const cursor = write(begin + start);
    out.resize(cursor - begin);
}

// UTF-16 in, UTF-8 out. A surrogate without its partner cannot be UTF-8 and is written as \uXXXX.
void appendEscaped(QByteArray &out, QStringView text)
{
    appendWithin(out, text.size(), [text](char *cursor) {
        const char16_t *p = text.utf16();
        const char16_t *const end = p + text.size();
        while (p != end) {
            const char16_t c = *p++;
            if (c < 0x80) {
                cursor = writeAscii(cursor, c);
            } else if (c < 0x800) {
                *cursor++ = static_cast<char>(0xc0 | (c >> 6));
                *cursor++ = static_cast<char>(0x80 | (c & 0x3f));
            } else if (!QChar::isSurrogate(c)) {
                *cursor++ = static_cast<char>(0xe0 | (c >> 12));
                *cursor++ = static_cast<char>(0x80 | ((c >> 6) & 0x3f));
                *cursor++ = static_cast<char>(0x80 | (c & 0x3f));
            } else if (QChar::isHighSurrogate(c) && p != end && QChar::isLowSurrogate(*p)) {
                // The pair uses up two units and gives four bytes, well within the room made: d83d
                // de00 is U+1F600 and becomes f0 9f 98 80.
                const char32_t ucs = QChar::surrogateToUcs4(c, *p++);
                *cursor++ = static_cast<char>(0xf0 | (ucs >> 18));
                *cursor++ = static_cast<char>(0x80 | ((ucs >> 12) & 0x3f));
                *cursor++ = static_cast<char>(0x80 | ((ucs >> 6) & 0x3f));
                *cursor++ = static_cast<char>(0x80 | (ucs & 0x3f));
            } else {
                *cursor++ = '\\';
                *cursor++ = 'u';
                *cursor++ = hexDigit((c >> 12) & 0xf);
                *cursor++ = hexDigit((c >> 8) & 0xf);
                *cursor++ = hexDigit((c >> 4) & 0xf);
                *cursor++ = hexDigit(c & 0xf);
            }
        }
        return cursor;
    });
}

// Latin-1 values equal the first 256 Unicode code points, so two bytes are enough above ASCII:
// 0xe9 becomes c3 a9.
void appendEscaped(QByteArray &out, QLatin1StringView text)
{
    appendWithin(out, text.size(), [text](char *cursor) {
        for (const char ch : text) {
            const auto c = static_cast<uchar>(ch);
            if (c < 0x80) {
                cursor = writeAscii(cursor, c);
            } else {
                *cursor++ = static_cast<char>(0xc0 | (c >> 6));
                *cursor++ = static_cast<char>(0x80 | (c & 0x3f));
            }
        }
        return cursor;
    });
}

// ASCII bytes mean the same in UTF-8 and Latin-1, so such text can take the Latin-1 path and skip
// the conversion to UTF-16.
bool isAscii(const char *data, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i) {
        if (static_cast<uchar>(data[i]) >= 0x80)
            return false;
    }
    return true;
}

} // namespace

namespace detail {

QByteArray encodeString(QAnyStringView text)
{
    QByteArray out;
    out.reserve(6 * text.size() + 2); // the most escaping can take
    out.append('"');
    text.visit([&out](auto view) {
        using View = decltype(view);
        if constexpr (std::is_same_v<View, QUtf8StringView>) {
            // Malformed UTF-8 is read the way QString::fromUtf8 reads it.
            const auto *data = reinterpret_cast<const char *>(view.data());
            if (isAscii(data, view.size()))
                appendEscaped(out, QLatin1StringView(data, view.size()));
            else
                appendEscaped(out, QStringView(QString::fromUtf8(data, view.size())));
        } else {
            appendEscaped(out, view);
        }
    });
    out.append('"');
    // With 100 plain letters at least 602 bytes are reserved and 102 used; 602 is above 2 * 102 +
    // 64 = 268, so the spare room is given back. With 10 letters, 62 against 88, a buffer of the
    // reserved size is kept and no reallocation is paid for.
    if (out.capacity() > 2 * out.size() + 64)
        out.squeeze(); // a long text kept until the object is written should not hold six times its size
    return out;
}

// Written from the integer itself, never through a double, so digits above 2^53 are not lost.
QByteArray encodeInteger(qint64 number)
{
    return QByteArray::number(number);
}

QByteArray encodeDouble(double number)
{
    // JSON has no notation for NaN or the infinities.
    if (!std::isfinite(number))
        return QByteArrayLiteral("null");
    // Integral values of magnitude below 2^63 in fixed notation, everything else in the shortest exact form.
    const double magnitude = std::fabs(number);
    // Whole numbers get no exponent this way: 1e15 is written as 1000000000000000, while 1e20 is
    // past the limit and takes the 'g' form.
    const bool integral = magnitude < 0x1p63 && std::trunc(magnitude) == magnitude;
    return QByteArray::number(number, integral ? 'f' : 'g', QLocale::FloatingPointShortest);
}

QByteArray encodeQJson(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Object:
        // Members inside a QJsonObject come out in that class's own order, sorted by key, not in
        // the order they were inserted.
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    case QJsonValue::Array:
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    case QJsonValue::Undefined:
        return QByteArrayLiteral("null");
    default: {
        // A scalar: let Qt write it inside an array and take the brackets off.
        const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        // Compact output has no white space around the element, so dropping one byte at each end
        // leaves just the scalar: [true] becomes true.
        return wrapped.sliced(1, wrapped.size() - 2);
    }
    }
}

} // namespace detail

OrderedJsonObject &OrderedJsonObject::insert(QAnyStringView key, const OrderedJsonObject &object)
{
    return insertEncoded(key, object.toJson());
}

OrderedJsonObject &OrderedJsonObject::insert(QAnyStringView key, const OrderedJsonArray &array)
{
    return insertEncoded(key, array.toJson());
}

// Takes a value that is already JSON and does not check it. A repeated key replaces the value but
// keeps its first place: a=1, b=2, a=3 gives {"a":3,"b":2}. Keys are compared in encoded form, so
// the same key matches whichever string type it came from. The search is linear in the number of
// members.
OrderedJsonObject &OrderedJsonObject::insertEncoded(QAnyStringView key, QByteArray value)
{
    QByteArray encodedKey = detail::encodeString(key);
    for (Member &member : m_members) {
        if (member.key == encodedKey) {
            member.value = std::move(value);
            return *this;
        }
    }
    m_members.append(Member{std::move(encodedKey), std::move(value)});
    return *this;
}

QByteArray OrderedJsonObject::toJson() const
{
    qsizetype size = 2 + m_members.size();
    for (const Member &member : m_members)
        size += member.key.size() + member.value.size();
    QByteArray out;
    out.reserve(size);
    out.append('{');
    for (qsizetype i = 0; i < m_members.size(); ++i) {
        if (i > 0)
            out.append(',');
        out.append(m_members[i].key);
        out.append(':');
        out.append(m_members[i].value);
    }
    out.append('}');
    return out;
}

OrderedJsonArray &OrderedJsonArray::append(const OrderedJsonObject &object)
{
    return appendEncoded(object.toJson());
}

OrderedJsonArray &OrderedJsonArray::append(const OrderedJsonArray &array)
{
    return appendEncoded(array.toJson());
}

// The comma goes in front of every element but the first, so m_elements is a complete list body
// after each call and toJson() adds only the brackets.
OrderedJsonArray &OrderedJsonArray::appendEncoded(const QByteArray &value)
{
    if (m_size > 0)
        m_elements.append(',');
    m_elements.append(value);
    ++m_size;
    return *this;
}

QByteArray OrderedJsonArray::toJson() const
{
    QByteArray out;
    out.reserve(m_elements.size() + 2);
    out.append('[');
    out.append(m_elements);
    out.append(']');
    return out;
}

} // namespace velmora::json
