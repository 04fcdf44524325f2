/*
 * Measures and shortens text in three units: UTF-16 code units, code points and user-perceived
 * characters. The first two are handled by looking at surrogate pairs directly, the third by Qt's
 * grapheme boundary finder. The functions keep no state, and only imClipToCodePoints trims its
 * input and adds an ellipsis.
 */
#include "features/im/content/text_cuts.h"

#include <QTextBoundaryFinder>

namespace velmora::im {

QString imCutUtf16(const QString &text, qsizetype maxUnits)
{
    if (maxUnits <= 0)
        return {};
    if (text.size() <= maxUnits)
        return text;
    qsizetype keep = maxUnits;
    // Reading at(keep) is within range because the text is longer than maxUnits here. For "a"
    // followed by an emoji pair and a limit of 2, the cut falls inside the pair, so only "a" is
    // kept.
    if (text.at(keep - 1).isHighSurrogate() && text.at(keep).isLowSurrogate())
        --keep;
    return text.left(keep);
}

qsizetype imCodePointCount(QStringView text)
{
    qsizetype count = 0;
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        // Skips the second half of a valid pair; a lone surrogate counts as one code point.
        if (text.at(i).isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

QString imClipToCodePoints(const QString &text, qsizetype maxCodePoints)
{
    const QString trimmed = text.trimmed();
    qsizetype units = 0;
    qsizetype points = 0;
    const qsizetype n = trimmed.size();
    // Walks both measures together, since the limit is in code points but left() needs code units.
    // "a", an emoji pair and "b" with a limit of 2 stop at 3 units.
    while (units < n && points < maxCodePoints) {
        const bool pair = trimmed.at(units).isHighSurrogate() && units + 1 < n && trimmed.at(units + 1).isLowSurrogate();
        units += pair ? 2 : 1;
        ++points;
    }
    // Reaching the end means nothing was cut, so a text of exactly maxCodePoints gets no ellipsis.
    if (units >= n)
        return trimmed;
    return trimmed.left(units) + QChar(0x2026);
}

QString imFirstCharacter(const QString &text)
{
    if (text.isEmpty())
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    return text.left(end > 0 ? end : text.size());
}

qsizetype imCharacterCount(const QString &text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // The finder starts at position 0 and returns -1 past the last boundary, so each positive
    // result closes one character.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString imCutCharacters(const QString &text, qsizetype maxCharacters)
{
    if (maxCharacters <= 0)
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype kept = 0;
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        // `end` is the position just after the character counted, so it is the length to keep. A
        // letter with one combining mark followed by "x" and a limit of 1 keeps 2 units.
        if (++kept == maxCharacters)
            return text.left(end);
    }
    return text;
}

} // namespace velmora::im
