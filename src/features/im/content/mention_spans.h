#pragma once

// A message text cut into plain stretches and @-mention stretches, for drawing mentions in bold. The
// stretches are ranges of the text itself: the text is never turned into markup.

#include "design_system/theme/text_style.h"
#include "features/im/content/text_range.h"
#include "features/im/data/im_group_member.h"

#include <QList>
#include <QString>

#include <optional>

namespace velmora::im {

struct ImStyledSpan
{
    QString text;
    design::TextStyle style;

    friend bool operator==(const ImStyledSpan &, const ImStyledSpan &) = default;
};

// The mention texts to look for: "@全体成员" and "@所有人" with mention-all; per mentioned id with a
// member in the list, "@id<public number>", "@<login id>" and "@<display name>". Longest first; each once.
QStringList imMentionTokens(bool mentionAll, const QList<qint64> &mentionedUserIds,
                            const std::optional<QList<ImGroupMember>> &members);

// Where the tokens match in text: at each position the first (longest) token the text continues with,
// anywhere (inside words too), case sensitive; the scan goes on after each match.
QList<ImTextRange> imMentionRanges(const QString &text, const QStringList &tokens);

// The text as spans: each match of a token (the longest that fits at a position, anywhere, case
// sensitive) in mentionStyle, the rest in normalStyle. An empty text gives one empty normal span.
QList<ImStyledSpan> imMentionInlineSpans(const QString &text, bool mentionAll, const QList<qint64> &mentionedUserIds,
                                         const std::optional<QList<ImGroupMember>> &members,
                                         const design::TextStyle &normalStyle, const design::TextStyle &mentionStyle);

} // namespace velmora::im
