/*
 * Reads a revision number from a signalling message that may carry it under one of several keys,
 * as a JSON number or as decimal or hexadecimal text. The first key with a non-null value decides,
 * and its type selects the number or text parser. Whatever does not fit a qint64 gives none
 * instead of a wrapped value.
 */
#include "core/webrtc/sfu_inbound_revision.h"

#include <QJsonValue>
#include <QString>
#include <QVariant>

#include <cmath>
#include <limits>

namespace velmora::webrtc {

namespace {

std::optional<qint64> fromNumber(const QJsonValue &value)
{
    // Integers keep all 64 bits; only fractional or very large numbers travel as doubles.
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong)
        return variant.toLongLong();

    // Fractions are cut toward zero: 3.9 gives 3 and -3.9 gives -3.
    const double truncated = std::trunc(value.toDouble());
    // 2^63 is exact as a double; anything outside [-2^63, 2^63) (or NaN) does not fit.
    constexpr double kLimit = 9223372036854775808.0;
    // Written as a negated range test because NaN fails both comparisons and is thereby rejected;
    // casting an out-of-range double would be undefined.
    if (!(truncated >= -kLimit && truncated < kLimit))
        return std::nullopt;
    return static_cast<qint64>(truncated);
}

int digitValue(QChar c, int base)
{
    const char16_t u = c.unicode();
    int digit = -1;
    if (u >= u'0' && u <= u'9')
        digit = u - u'0';
    else if (u >= u'a' && u <= u'f')
        digit = u - u'a' + 10;
    else if (u >= u'A' && u <= u'F')
        digit = u - u'A' + 10;
    // In base 10 the letter a has value 10 and is refused; a character that is no digit stays -1
    // and passes through.
    return digit < base ? digit : -1;
}

std::optional<qint64> fromText(const QString &raw)
{
    const QString text = raw.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    // The prefix may follow a sign, so "-0x10" gives -16. A bare "0x" leaves no digits and gives
    // none.
    if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    if (i >= text.size())
        return std::nullopt;

    // Accumulate as a negative number so that the minimum of qint64 parses too.
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const int digit = digitValue(text[i], base);
        if (digit < 0)
            return std::nullopt;
        // Tests before multiplying, as signed overflow is undefined. With value
        // -922337203685477580 in base 10, digit 8 still fits and gives the minimum, while digit 9
        // moves the bound to -922337203685477579 and is refused.
        if (value < (kMin + digit) / base)
            return std::nullopt;
        value = value * base - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart, so "9223372036854775808" gives none although
        // the same digits after a minus parse.
        if (value == kMin)
            return std::nullopt;
        value = -value;
    }
    return value;
}

} // namespace

std::optional<qint64> sfuParseInboundRevision(const QJsonObject &message)
{
    static const QLatin1String kKeys[] = {QLatin1String("sdp_rev"), QLatin1String("rev"), QLatin1String("sig_seq"),
                                          QLatin1String("revision")};
    // Order is priority, and a bad value does not fall through: "sdp_rev" set to "abc" gives none
    // even beside a valid "rev". Only absent or null keys are passed over.
    for (const QLatin1String &key : kKeys) {
        const QJsonValue value = message.value(key);
        if (value.isUndefined() || value.isNull())
            continue;
        if (value.isDouble())
            return fromNumber(value);
        if (value.isString())
            return fromText(value.toString());
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace velmora::webrtc
