/*
 * Finds the mentions in a message text and cuts the text into styled spans. The token list is
 * built from the mentioned ids and the member list and sorted by length. A single scan from left
 * to right turns it into ranges, and the ranges split the text. The spans joined together give
 * back the text exactly.
 */
#include "features/im/content/mention_spans.h"

#include <algorithm>

namespace velmora::im {

namespace {

void addToken(QStringList &tokens, const QString &token)
{
    // Names can coincide, as when a member's display name equals the login id, and a second copy
    // could never match.
    if (!tokens.contains(token))
        tokens.append(token);
}

// The first token that text continues with at position; empty when none does.
QStringView tokenAt(const QString &text, qsizetype position, const QStringList &tokens)
{
    const QStringView rest = QStringView(text).mid(position);
    for (const QString &token : tokens) {
        // The first hit wins, so the caller's order of tokens decides between several that fit.
        if (rest.startsWith(token))
            return token;
    }
    return {};
}

} // namespace

QStringList imMentionTokens(bool mentionAll, const QList<qint64> &mentionedUserIds,
                            const std::optional<QList<ImGroupMember>> &members)
{
    QStringList tokens;
    if (mentionAll) {
        tokens.append(QStringLiteral("@全体成员"));
        tokens.append(QStringLiteral("@所有人"));
    }
    // Without a member list the ids cannot be turned into names, and only the mention-all tokens
    // remain.
    if (members && !mentionedUserIds.isEmpty()) {
        QList<qint64> seen;
        for (qint64 id : mentionedUserIds) {
            if (seen.contains(id))
                continue;
            seen.append(id);
            const auto member = std::find_if(members->begin(), members->end(),
                                             [id](const ImGroupMember &m) { return m.userId == id; });
            // An id with no member in the list adds no token, so its mention stays in the normal
            // style.
            if (member == members->end())
                continue;
            if (member->publicUserNo > 0)
                addToken(tokens, QStringLiteral("@id") + QString::number(member->publicUserNo));
            const QString login = member->loginId.trimmed();
            if (!login.isEmpty())
                addToken(tokens, QLatin1Char('@') + login);
            const QString name = member->displayName.trimmed();
            if (!name.isEmpty())
                addToken(tokens, QLatin1Char('@') + name);
        }
    }
    // "@Anna" has to come before "@Ann", or only the first four characters of "@Anna" would be
    // marked. The stable sort keeps tokens of equal length in the order they were added.
    std::stable_sort(tokens.begin(), tokens.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    return tokens;
}

QList<ImTextRange> imMentionRanges(const QString &text, const QStringList &tokens)
{
    QList<ImTextRange> ranges;
    if (tokens.isEmpty())
        return ranges;
    for (qsizetype position = 0; position < text.size();) {
        const QStringView token = tokenAt(text, position, tokens);
        // Tokens must not be empty: an empty one would fit everywhere, be taken for no match here
        // and hide the tokens after it.
        if (token.isEmpty()) {
            ++position;
            continue;
        }
        ranges.append({int(position), int(token.size())});
        // Going on behind the match keeps the ranges ascending and free of overlap: "hi @Ann!"
        // with "@Ann" gives start 3 and length 4, and the scan resumes at 7.
        position += token.size();
    }
    return ranges;
}

QList<ImStyledSpan> imMentionInlineSpans(const QString &text, bool mentionAll, const QList<qint64> &mentionedUserIds,
                                         const std::optional<QList<ImGroupMember>> &members,
                                         const design::TextStyle &normalStyle, const design::TextStyle &mentionStyle)
{
    if (text.isEmpty())
        return {{QString(), normalStyle}};
    QList<ImStyledSpan> spans;
    qsizetype position = 0;
    for (const ImTextRange &range : imMentionRanges(text, imMentionTokens(mentionAll, mentionedUserIds, members))) {
        // position is the end of the previous mention. Nothing is added between two adjacent
        // mentions, so no empty span arises; "hi @Ann!" gives "hi ", "@Ann" and "!".
        if (range.start > position)
            spans.append({text.mid(position, range.start - position), normalStyle});
        spans.append({text.mid(range.start, range.length), mentionStyle});
        position = range.start + range.length;
    }
    // The text after the last mention, or the whole text when there was no match.
    if (position < text.size())
        spans.append({text.mid(position), normalStyle});
    return spans;
}

} // namespace velmora::im
