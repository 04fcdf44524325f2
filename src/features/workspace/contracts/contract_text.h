#pragma once

#include <QString>

namespace velmora::workspace {

// `text` with its Latin letters a-z in upper case and every other character as it stands, so "Section
// 2.3" reads "SECTION 2.3" and "第 2.3 节" is unchanged.
QString upperLatin(const QString &text);

// A line split at its first space: the part before it, and the rest from the space on (empty when the
// text has no space). "You modified Section 2.3" gives "You" and " modified Section 2.3".
struct LeadAndRest
{
    QString lead;
    QString rest;
};
LeadAndRest splitAtFirstSpace(const QString &text);

} // namespace velmora::workspace
