/*
 * Checks how the composer's text and caret change while mentions and emoji are entered, and which
 * mentions remain valid when the message is sent. Typing "@" may open the picker, the triggering
 * "@" is then removed, and the picker's result is appended while the mentioned ids are recorded.
 * Text and recorded ids are separate state, so the last test compares them again after the user
 * has edited the text. Positions count UTF-16 units, as in QString.
 */
#include "features/im/chat/composer_input_rules.h"
#include "support/qt_print.h"

#include <gtest/gtest.h>

namespace velmora::im::composer_input_rules_test {
namespace {

TEST(ImComposerInputTest, MentionGroupTypes)
{
    for (const char *type : {"group", " Group ", "SUPERGROUP", "channel"})
        EXPECT_TRUE(imIsMentionGroupType(type)) << type;
    for (const char *type : {"direct", "", "groups", "private"})
        EXPECT_FALSE(imIsMentionGroupType(type)) << type;
}

TEST(ImComposerInputTest, TypedAtTriggersThePicker)
{
    struct Case
    {
        const char *what;
        QString text;
        qsizetype start;
        qsizetype end;
        bool opens;
    };
    // The character before the caret must be "@", and the one before that must not be a Latin
    // letter, a digit or another "@". This keeps e-mail addresses from opening the picker while a
    // Chinese character directly before it still does. Positions outside the text must be refused,
    // not read.
    const Case cases[] = {
        {"@ at the start", "@", 1, 1, true},
        {"after a space", "hi @", 4, 4, true},
        {"after punctuation", "hi,@", 4, 4, true},
        {"after a Chinese character", "你好@", 3, 3, true},
        {"in the middle, caret behind it", "a @b", 3, 3, true},
        {"after a letter (an e-mail)", "mail@", 5, 5, false},
        {"after a digit", "123@", 4, 4, false},
        {"after another @", "@@", 2, 2, false},
        {"caret not behind @", "@a", 2, 2, false},
        {"caret at 0", "@", 0, 0, false},
        {"a selection, not a caret", "a @", 2, 3, false},
        {"caret beyond the text", "@", 2, 2, false},
        {"negative caret", "@", -1, -1, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(imCaretTriggersMention(c.text, c.start, c.end), c.opens) << c.what;
}

TEST(ImComposerInputTest, StripsTheTriggeringAt)
{
    // The caret 4 stands behind the "@" at index 3. Removing it leaves both surrounding spaces and
    // moves the caret back to 3. Without a triggering "@" there is no edit at all, rather than an
    // unchanged one.
    EXPECT_EQ(imStripTriggeringAt("hi @ there", 4, 4), (ImComposerEdit{"hi  there", 3}));
    EXPECT_EQ(imStripTriggeringAt("@", 1, 1), (ImComposerEdit{"", 0}));
    EXPECT_EQ(imStripTriggeringAt("hi", 2, 2), std::nullopt);
    EXPECT_EQ(imStripTriggeringAt("@x", 1, 2), std::nullopt);
}

TEST(ImComposerInputTest, EmojiReplacesTheSelection)
{
    // The emoji is a surrogate pair, two QString units long, which is why inserting it at 1 puts
    // the caret at 3.
    const QString smile = QString::fromUtf16(u"😀");
    struct Case
    {
        const char *what;
        QString text;
        qsizetype start;
        qsizetype end;
        ImComposerEdit edit;
    };
    // Start and end may come in either order. Without a caret (-1) the emoji goes to the end, and
    // an end beyond the text is cut to its length: 0 to 9 in "ab" replaces both letters, wait for
    // caret 2 only if the text was replaced.
    const Case cases[] = {
        {"at a caret", "ab", 1, 1, {"a" + smile + "b", 3}},
        {"over a selection", "hello", 1, 4, {"h" + smile + "o", 3}},
        {"a backward selection", "hello", 4, 1, {"h" + smile + "o", 3}},
        {"never had a caret", "ab", -1, -1, {"ab" + smile, 4}},
        {"a position past the end", "ab", 0, 9, {"ab" + smile, 4}},
        {"empty text", "", 0, 0, {smile, 2}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(imInsertAtSelection(c.text, c.start, c.end, smile), c.edit) << c.what;
}

TEST(ImComposerInputTest, PickerResultsAppendAndRecord)
{
    const qint64 me = 1;
    // This record is carried through all the steps below, each of which updates it in place; their
    // order therefore matters.
    ImComposerMentions mentions;

    // Members: texts at the end, my own entry skipped.
    ImComposerEdit edit = imApplyMentionPickerResult("hi ", mentions, {{{5, "@li "}, {me, "@me "}, {7, "@id99 "}}, false}, me);
    // The caret lands behind the added text: 3 units of "hi ", 4 of "@li " and 6 of "@id99 " make
    // 13.
    EXPECT_EQ(edit, (ImComposerEdit{"hi @li @id99 ", 13}));
    EXPECT_EQ(mentions, (ImComposerMentions{{5, 7}, false}));

    // The same member again: the text twice, the id once.
    edit = imApplyMentionPickerResult(edit.text, mentions, {{{5, "@li "}}, false}, me);
    EXPECT_EQ(edit.text, QString("hi @li @id99 @li "));
    EXPECT_EQ(mentions, (ImComposerMentions{{5, 7}, false}));

    // Everyone: the ids go, the flag is set.
    edit = imApplyMentionPickerResult(edit.text, mentions, {{}, true}, me);
    EXPECT_EQ(edit.text, QString("hi @li @id99 @li @全体成员 "));
    EXPECT_EQ(edit.caret, edit.text.size());
    EXPECT_EQ(mentions, (ImComposerMentions{{}, true}));

    // Members after everyone: the flag goes, its text stays.
    edit = imApplyMentionPickerResult(edit.text, mentions, {{{9, "@Ann "}}, false}, me);
    EXPECT_EQ(edit.text, QString("hi @li @id99 @li @全体成员 @Ann "));
    EXPECT_EQ(mentions, (ImComposerMentions{{9}, false}));
}

TEST(ImComposerInputTest, MentionsWhoseTextWasDeletedAreNotSent)
{
    // Each recorded id maps to the text the picker inserted, including its trailing space.
    const QHash<qint64, QString> texts{{5, "@li "}, {7, "@id99 "}};
    struct Case
    {
        const char *text;
        ImComposerMentions recorded;
        ImComposerMentions sent;
    };
    // "@lily" does not keep the mention of "@li", but "@li, ok" does, so the name must end at a
    // boundary and the trailing space may be gone. An id with no known text cannot be checked and
    // is kept.
    const Case cases[] = {
        {"hi @li @id99", {{5, 7}, false}, {{5, 7}, false}},
        {"hi @id99", {{5, 7}, false}, {{7}, false}},
        {"hi @lily", {{5}, false}, {{}, false}},
        {"@li, ok", {{5}, false}, {{5}, false}},
        {"hi @全体成员", {{}, true}, {{}, true}},
        {"hi all", {{}, true}, {{}, false}},
        {"no text known", {{8}, false}, {{8}, false}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(imMentionsKeptInText(c.recorded, texts, c.text), c.sent) << c.text;
}

} // namespace
} // namespace velmora::im::composer_input_rules_test
