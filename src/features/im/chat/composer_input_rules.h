#pragma once

// Editing rules of the composer: where an emoji goes, when a typed "@" opens the member picker, and how
// the picker's choice lands in the text and the recorded mentions. Offsets count UTF-16 code units, as
// the text field does.

#include <QHash>
#include <QList>
#include <QString>

#include <algorithm>
#include <optional>

namespace velmora::im {

// One chosen member: the user id and the mention text to insert (ends in one blank).
struct ImMentionInsert
{
    qint64 userId = 0;
    QString text;

    friend bool operator==(const ImMentionInsert &, const ImMentionInsert &) = default;
};

// What the member picker gives: members to mention, or (with an empty list) the whole group.
struct ImMentionPickerResult
{
    QList<ImMentionInsert> inserts;
    bool mentionAll = false;
};

// The composer's text with a collapsed caret.
struct ImComposerEdit
{
    QString text;
    qsizetype caret = 0;

    friend bool operator==(const ImComposerEdit &, const ImComposerEdit &) = default;
};

// The mentions recorded for the next text message.
struct ImComposerMentions
{
    QList<qint64> userIds; // in the order first chosen, each once
    bool mentionAll = false;

    // Element by element: Qt 6.4's QList<qint64> comparison hands memcmp a null pointer when one of two
    // empty lists was never allocated, which is undefined (and stops the sanitizer build's tests).
    friend bool operator==(const ImComposerMentions &a, const ImComposerMentions &b)
    {
        return a.mentionAll == b.mentionAll && std::ranges::equal(a.userIds, b.userIds);
    }
};

// True for the conversation types whose composer offers mentions: "group", "supergroup", "channel"
// (trimmed, any case).
bool imIsMentionGroupType(const QString &conversationType);

// True when the selection is a caret right after an "@" that starts a mention: at the start of the
// text, or after anything but an ASCII letter, an ASCII digit or another "@".
bool imCaretTriggersMention(const QString &text, qsizetype selectionStart, qsizetype selectionEnd);

// The text without the "@" just before a caret, the caret where the "@" stood; none when the selection
// is not a caret after an "@".
std::optional<ImComposerEdit> imStripTriggeringAt(const QString &text, qsizetype selectionStart,
                                                  qsizetype selectionEnd);

// The selection replaced by the inserted text, the caret right after it. A selection outside the text
// (the field never had a caret) counts as a caret at the end.
ImComposerEdit imInsertAtSelection(const QString &text, qsizetype selectionStart, qsizetype selectionEnd,
                                   const QString &inserted);

// A picker choice applied: mention-all appends "@全体成员 " and forgets the chosen ids; members append
// their texts (skipping the signed-in user) and clear mention-all. Texts go at the end, the caret too.
ImComposerEdit imApplyMentionPickerResult(const QString &text, ImComposerMentions &mentions,
                                          const ImMentionPickerResult &result, qint64 myUserId);

// The mentions still written in `text` when it is sent: an id stays while its mention text (trimmed,
// as "@name", not followed by a letter or digit) is in the text, and mention-all while "@全体成员" is;
// an id whose text is unknown stays.
ImComposerMentions imMentionsKeptInText(const ImComposerMentions &mentions, const QHash<qint64, QString> &mentionTexts,
                                        const QString &text);

} // namespace velmora::im
