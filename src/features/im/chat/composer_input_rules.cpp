/*
 * Text-editing rules as free functions that keep no state: each takes the text and offsets and
 * hands back a new text with a caret, a yes or no, or a filtered set of mentions. A typed "@" is
 * first tested as a trigger, can then be taken out again, and the picker's choice is appended
 * while the recorded mentions are updated in place. When the message is sent, the recorded
 * mentions are checked against the final text, so one whose words were deleted is dropped.
 */
#include "features/im/chat/composer_input_rules.h"

#include <algorithm>

namespace velmora::im {

namespace {

bool isAsciiLetterOrDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
}

// A caret (start equals end) inside the text, after at least one character, with "@" before it.
bool isCaretAfterAt(const QString &text, qsizetype start, qsizetype end)
{
    return start == end && start > 0 && start <= text.size() && text.at(start - 1) == QLatin1Char('@');
}

} // namespace

bool imIsMentionGroupType(const QString &conversationType)
{
    const QString type = conversationType.trimmed().toLower();
    return type == QLatin1String("group") || type == QLatin1String("supergroup") || type == QLatin1String("channel");
}

bool imCaretTriggersMention(const QString &text, qsizetype selectionStart, qsizetype selectionEnd)
{
    if (!isCaretAfterAt(text, selectionStart, selectionEnd))
        return false;
    // An "@" at the very start has no character before it, so this case must leave before the look
    // at selectionStart - 2.
    if (selectionStart == 1)
        return true;
    const QChar before = text.at(selectionStart - 2);
    return !isAsciiLetterOrDigit(before) && before != QLatin1Char('@');
}

std::optional<ImComposerEdit> imStripTriggeringAt(const QString &text, qsizetype selectionStart,
                                                  qsizetype selectionEnd)
{
    // Looser than the trigger test: the "@" in "a@" does not open the picker but would be removed
    // here.
    if (!isCaretAfterAt(text, selectionStart, selectionEnd))
        return std::nullopt;
    QString stripped = text;
    stripped.remove(selectionStart - 1, 1);
    return ImComposerEdit{stripped, selectionStart - 1};
}

ImComposerEdit imInsertAtSelection(const QString &text, qsizetype selectionStart, qsizetype selectionEnd,
                                   const QString &inserted)
{
    const auto valid = [&text](qsizetype offset) { return offset >= 0 && offset <= text.size(); };
    qsizetype start = selectionStart;
    qsizetype end = selectionEnd;
    // One offset out of range discards both, so a half-valid selection never replaces text.
    if (!valid(start) || !valid(end))
        start = end = text.size();
    if (start > end)
        std::swap(start, end);
    QString result = text;
    result.replace(start, end - start, inserted);
    // With "abc", a selection of 1 to 2 and "XY" inserted, the result is "aXYc" with the caret at
    // 3.
    return {result, start + inserted.size()};
}

ImComposerEdit imApplyMentionPickerResult(const QString &text, ImComposerMentions &mentions,
                                          const ImMentionPickerResult &result, qint64 myUserId)
{
    QString updated = text;
    if (result.mentionAll) {
        mentions.mentionAll = true;
        mentions.userIds.clear();
        updated += QStringLiteral("@全体成员 ");
    } else {
        mentions.mentionAll = false;
        for (const ImMentionInsert &insert : result.inserts) {
            if (insert.userId == myUserId)
                continue;
            // Only the id is kept once; choosing the same member again still appends the text a
            // second time.
            if (!mentions.userIds.contains(insert.userId))
                mentions.userIds.append(insert.userId);
            updated += insert.text;
        }
    }
    return {updated, updated.size()};
}

namespace {

// `written` stands in `text` as a whole mention: not followed by a letter or digit ("@li" is not in "@lily").
bool containsMention(const QString &text, const QString &written)
{
    // The search goes on after a rejected hit: in "@lily @li" the "@li" at 0 is followed by a
    // letter, the one at 6 ends the text and counts.
    for (qsizetype at = text.indexOf(written); at >= 0; at = text.indexOf(written, at + 1)) {
        const qsizetype after = at + written.size();
        if (after >= text.size() || !text.at(after).isLetterOrNumber())
            return true;
    }
    return false;
}

} // namespace

ImComposerMentions imMentionsKeptInText(const ImComposerMentions &mentions, const QHash<qint64, QString> &mentionTexts,
                                        const QString &text)
{
    ImComposerMentions kept;
    kept.mentionAll = mentions.mentionAll && containsMention(text, QStringLiteral("@全体成员"));
    for (qint64 userId : mentions.userIds) {
        const QString written = mentionTexts.value(userId).trimmed();
        if (written.isEmpty() || containsMention(text, written))
            kept.userIds.append(userId);
    }
    return kept;
}

} // namespace velmora::im
