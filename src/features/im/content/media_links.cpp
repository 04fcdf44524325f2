/*
 * Makes file names for saved media and builds the web addresses that are opened outside the
 * client. A name passes through fixed steps: characters are replaced, the end is trimmed, the
 * length is cut, the end is trimmed again, and device names are handled last. The save target then
 * puts a prefix and a time in front of the result. Opening a link relies on the web check shared
 * with media fetching.
 */
#include "features/im/content/media_links.h"

#include "features/im/content/media_url.h"

#include <QLocale>
#include <QStringDecoder>

namespace velmora::im {

namespace {

// This covers the name alone. The prefix from imSaveTargetFileName adds 22 bytes with a 13-digit
// time, so the whole stays within 222, under the usual file system limit of 255.
constexpr qsizetype kMaxNameBytes = 200;
constexpr qsizetype kMaxKeptExtensionBytes = 20;

bool isUnsafeCharacter(QChar c)
{
    static const QString kReserved = QStringLiteral("\\/:*?\"<>|");
    if (kReserved.contains(c))
        return true;
    const char16_t u = c.unicode();
    // Control characters, and the marks, embeddings, overrides and isolates that reorder text.
    return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x061C || u == 0x200E || u == 0x200F
           || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

bool isReservedDeviceName(const QString &name)
{
    // Windows reserves these names whatever extension follows, so only the part before the first
    // dot counts: "nul.tar.gz" is tested as "NUL".
    const QString stem = name.section(QLatin1Char('.'), 0, 0).trimmed().toUpper();
    static const QStringList kDevices = {QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                         QStringLiteral("NUL")};
    if (kDevices.contains(stem))
        return true;
    return stem.size() == 4 && (stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT")))
           && stem.at(3).isDigit();
}

// The longest start of text within maxBytes of UTF-8 that does not split a character.
QString leftUtf8(const QString &text, qsizetype maxBytes)
{
    qsizetype bytes = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        // A surrogate pair is one character of 4 bytes and two QChars, so it is taken or left
        // whole: "a" followed by an emoji, cut to 4 bytes, gives "a", since 1 + 4 is too much.
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const char16_t u = text.at(i).unicode();
        const qsizetype size = pair ? 4 : (u < 0x80 ? 1 : (u < 0x800 ? 2 : 3));
        if (bytes + size > maxBytes)
            break;
        bytes += size;
        i += pair ? 2 : 1;
    }
    return text.left(i);
}

QString limitLength(const QString &name)
{
    if (name.toUtf8().size() <= kMaxNameBytes)
        return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot in first place starts a hidden file's name, not an extension, so it is not kept apart.
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    // The stem gives way to the extension: 300 ASCII letters and ".jpg" become 196 letters and
    // ".jpg".
    if (!extension.isEmpty() && extension.toUtf8().size() <= kMaxKeptExtensionBytes)
        return leftUtf8(name.left(dot), kMaxNameBytes - extension.toUtf8().size()) + extension;
    return leftUtf8(name, kMaxNameBytes);
}

void chopTrailingDotsAndBlanks(QString &name)
{
    while (!name.isEmpty() && (name.endsWith(QLatin1Char('.')) || name.back().isSpace()))
        name.chop(1);
}

QString shortestDecimal(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // 12 becomes "12.0", while a number in exponent form is left alone, since ".0" after the
    // exponent would spoil it.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QLatin1String(".0");
    return text;
}

} // namespace

QString imSuggestedFileNameFromUrl(const QString &url, const QString &fallback)
{
    const QUrl parsed(url.trimmed());
    if (!parsed.isValid())
        return fallback;
    // Split while still encoded, so "%2F" does not end a segment: "a%2Fb.png" comes out as
    // "a/b.png". The result therefore has to pass through imSafeSaveFileName before it names a
    // file.
    const QString path = parsed.path(QUrl::FullyEncoded);
    const QString segment = path.section(QLatin1Char('/'), -1);
    if (segment.isEmpty())
        return fallback;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString decoded = decoder(QByteArray::fromPercentEncoding(segment.toLatin1()));
    if (decoder.hasError() || !decoded.contains(QLatin1Char('.')))
        return fallback;
    return decoded;
}

QString imSafeSaveFileName(const QString &name)
{
    QString safe = name.trimmed();
    for (QChar &c : safe) {
        if (isUnsafeCharacter(c))
            c = QLatin1Char('_');
    }
    // Trimmed before the cut, or the last dot of a long "photo.jpg..." would be taken for the
    // start of its extension.
    chopTrailingDotsAndBlanks(safe);
    safe = limitLength(safe);
    // The cut can leave a dot or blank at the new end, so the end is trimmed once more.
    chopTrailingDotsAndBlanks(safe);
    if (safe.isEmpty())
        return QStringLiteral("download");
    // The "_" that takes a device name out of the reserved set counts towards the limit too.
    if (isReservedDeviceName(safe)) {
        safe = limitLength(QLatin1Char('_') + safe);
        chopTrailingDotsAndBlanks(safe);
    }
    return safe;
}

QString imSaveTargetFileName(const QString &name, qint64 epochMs)
{
    return QStringLiteral("Velmora_") + QString::number(epochMs) + QLatin1Char('_') + imSafeSaveFileName(name);
}

std::optional<QUrl> imExternalUrlToOpen(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (!imIsWebUrl(trimmed))
        return std::nullopt;
    return QUrl(trimmed);
}

QString imMapSearchUrl(double lat, double lng, const QString &host)
{
    return QStringLiteral("https://") + host + QStringLiteral("/maps/search/?api=1&query=") + shortestDecimal(lat)
           + QLatin1Char(',') + shortestDecimal(lng);
}

} // namespace velmora::im
