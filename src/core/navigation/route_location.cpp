/*
 * Splits a location into path and query, and converts query texts to and from their encoded form.
 * parse() cuts the raw text at its separators first and decodes the pieces afterwards, so an
 * encoded separator stays data. The path is left encoded for the route matcher to decode by
 * segment. Malformed escapes do not raise an error: the decoder hands back the text it was given.
 */
#include "core/navigation/route_location.h"

#include <QByteArray>
#include <QStringDecoder>

namespace velmora::navigation {
namespace {

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

QString percentDecode(const QString &text)
{
    if (!text.contains(u'%'))
        return text;
    const QByteArray utf8 = text.toUtf8();
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (utf8[i] != '%')
            continue;
        // An escape needs two hex digits after the sign, so "50%" or "%G1" leaves the whole text
        // undecoded, including any valid escapes in it.
        if (i + 2 >= utf8.size() || !isHexDigit(utf8[i + 1]) || !isHexDigit(utf8[i + 2]))
            return text;
        i += 2;
    }
    const QByteArray decoded = QByteArray::fromPercentEncoding(utf8);
    // Stateless makes a UTF-8 sequence cut off at the end count as an error instead of being held
    // for a next call; "%C3" alone therefore stays as written.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString result = decoder.decode(decoded);
    if (decoder.hasError())
        return text;
    return result;
}

} // namespace

RouteLocation RouteLocation::parse(const QString &location)
{
    QString text = location;
    // The fragment goes first, so that a "?" inside it is not taken for the start of the query.
    if (const qsizetype hash = text.indexOf(u'#'); hash >= 0)
        text.truncate(hash);

    RouteLocation result;
    const qsizetype question = text.indexOf(u'?');
    result.path = question >= 0 ? text.left(question) : text;
    if (question >= 0)
        result.query = text.mid(question + 1);

    if (!result.path.startsWith(u'/'))
        result.path.prepend(u'/');
    // The size test keeps the root: "/im//" becomes "/im", while "//" stops at "/".
    while (result.path.size() > 1 && result.path.endsWith(u'/'))
        result.path.chop(1);

    const auto parts = QStringView(result.query).split(u'&');
    for (const QStringView part : parts) {
        if (part.isEmpty())
            continue;
        const qsizetype equals = part.indexOf(u'=');
        if (equals == 0)
            continue; // no key
        // A key without "=" is still present, with an empty value, so queryValue() tells it apart
        // from an absent key.
        if (equals < 0) {
            result.queryItems.append({decodeQueryComponent(part.toString()), QString()});
        } else {
            result.queryItems.append({decodeQueryComponent(part.left(equals).toString()),
                                      decodeQueryComponent(part.mid(equals + 1).toString())});
        }
    }
    return result;
}

std::optional<QString> RouteLocation::queryValue(const QString &key) const
{
    // Searched from the back so that the last of several equal keys wins: "a=1&a=2" gives "2".
    for (auto it = queryItems.crbegin(); it != queryItems.crend(); ++it) {
        if (it->first == key)
            return it->second;
    }
    return std::nullopt;
}

QString RouteLocation::toString() const
{
    return query.isEmpty() ? path : path + u'?' + query;
}

QString decodePathComponent(const QString &text)
{
    return percentDecode(text);
}

QString decodeQueryComponent(const QString &text)
{
    QString withBlanks = text;
    // Must come before percent-decoding, or an encoded plus would turn into a blank too: "a+b%2Bc"
    // becomes "a b+c".
    withBlanks.replace(u'+', u' ');
    return percentDecode(withBlanks);
}

QString encodeQueryComponent(const QString &text)
{
    static const char kHex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QString result;
    result.reserve(utf8.size());
    for (const char byte : utf8) {
        // Unsigned, because a negative char would give a negative index into kHex. Byte 0xC3
        // splits into 12 and 3 and is written "%C3".
        const auto c = static_cast<unsigned char>(byte);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
            || c == '_' || c == '~') {
            result.append(QChar(c));
        } else if (c == ' ') {
            result.append(u'+');
        } else {
            result.append(u'%');
            result.append(QChar(kHex[c >> 4]));
            result.append(QChar(kHex[c & 0xF]));
        }
    }
    return result;
}

QString buildLocation(const QString &path, const QueryItems &query)
{
    QString result = path;
    bool first = true;
    for (const auto &[key, value] : query) {
        result.append(first ? u'?' : u'&');
        first = false;
        result.append(encodeQueryComponent(key));
        result.append(u'=');
        result.append(encodeQueryComponent(value));
    }
    return result;
}

} // namespace velmora::navigation
