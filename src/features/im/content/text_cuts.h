#pragma once

// Cuts of message text for one-line displays. No cut ever splits a surrogate pair, so a character
// outside the basic plane (most emoji) is kept whole or left out whole.

#include <QString>

namespace velmora::im {

// The first maxUnits UTF-16 code units of text, one fewer when the last kept unit would be the first
// half of a surrogate pair. Text no longer than maxUnits comes back unchanged.
QString imCutUtf16(const QString &text, qsizetype maxUnits);

// The number of Unicode code points of text (a surrogate pair counts once).
qsizetype imCodePointCount(QStringView text);

// A quoted excerpt: text trimmed; kept whole when it has at most maxCodePoints code points, else its
// first maxCodePoints code points followed by "…".
QString imClipToCodePoints(const QString &text, qsizetype maxCodePoints);

// The whole first user-perceived character of text (a base with its combining marks, a surrogate
// pair, an emoji sequence), or an empty text when text is empty.
QString imFirstCharacter(const QString &text);

// The number of user-perceived characters of text: what a person counts, so an emoji sequence or a
// letter with its accents is one.
qsizetype imCharacterCount(const QString &text);

// The first maxCharacters user-perceived characters of text; text with no more comes back unchanged.
QString imCutCharacters(const QString &text, qsizetype maxCharacters);

} // namespace velmora::im
