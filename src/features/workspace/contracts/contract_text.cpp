/*
 * Upper-cases ASCII letters and cuts a line at its first space.
 */
#include "features/workspace/contracts/contract_text.h"

namespace velmora::workspace {

QString upperLatin(const QString &text)
{
    QString upper = text;
    for (QChar &c : upper) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - u'a' + u'A');
    }
    return upper;
}

LeadAndRest splitAtFirstSpace(const QString &text)
{
    const qsizetype space = text.indexOf(u' ');
    if (space < 0)
        return {text, QString()};
    // The space stays with the rest, so joining both halves restores the text.
    return {text.left(space), text.mid(space)};
}

} // namespace velmora::workspace
