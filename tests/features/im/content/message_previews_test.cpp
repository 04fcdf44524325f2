/*
 * Pins the exact strings returned for list previews, group event captions, expiry labels and text
 * cuts. The tables are checked with EXPECT_EQ, so one wrong row does not hide the rows after it.
 * Previews and captions are built from a message's type and content, and damaged JSON must still
 * give something to show. The preview limits count UTF-16 units, of which an emoji such as 😀 takes
 * two, and a cut must not leave half of one behind.
 */
#include "features/im/content/call_log_content.h"
#include "features/im/content/group_event_caption.h"
#include "features/im/content/message_preview.h"
#include "features/im/content/message_ttl.h"
#include "features/im/content/reply_payload.h"
#include "features/im/content/text_cuts.h"
#include "support/qt_print.h"

#include <gtest/gtest.h>

namespace velmora::im {
namespace {

const QString kEllipsis = QString(QChar(0x2026));

TEST(ImMessageListPreviewTest, PreviewsEachKind)
{
    // The line break, the trailing spaces and the length of over 300 units would each reveal text
    // that was flattened, trimmed or cut on its way to the list.
    const QString longText = "第一行\n" + QString(300, 'x') + "  ";
    const QString reply = imEncodeReplyPayload("好的", false, {}, "text", "明天见", 1, 2);
    struct Case
    {
        QString type;
        QString content;
        QString preview;
    };
    // The type is trimmed and compared without case, so " IMAGE " gives the image label. A
    // readable call log is spelled out, 65 seconds becoming 1:05, while an unreadable call log or
    // reply falls back to a fixed label. A notice is trimmed, but a recall text keeps its spaces
    // and only a blank one gets the placeholder.
    const Case cases[] = {
        {"image", "{}", "[图片]"},
        {" IMAGE ", "{}", "[图片]"},
        {"file", "{}", "[文件]"},
        {"audio", "{}", "[语音]"},
        {"video", "{}", "[视频]"},
        {"location", "{}", "[位置]"},
        {"contact_card", "{}", "[名片]"},
        {"group_call", R"({"v":1,"call_id":"rtc_1"})", "[群通话]"},
        {"call_log", R"({"v":1,"m":"video","e":"hangup","s":65})", "视频通话 · 1:05"},
        {"call_log", R"({"v":1,"m":"voice","e":"decline","s":0})", "已拒绝"},
        {"call_log", "garbage", "[通话]"},
        {"reply", reply, "回复 明天见：好的"},
        {"reply", "garbage", "[回复]"},
        {"group_event", R"({"event":"join","member":{"name":"Ann"}})", "Ann 加入群聊"},
        {"group_notice", "  本群禁止广告  ", "本群禁止广告"},
        {"recall", "", "[已撤回]"},
        {"recall", "   ", "[已撤回]"},
        {"recall", " 对方撤回了一条消息 ", " 对方撤回了一条消息 "},
        // Text and unknown kinds show the content untouched, however long.
        {"text", longText, longText},
        {"sticker", " <b>x</b> ", " <b>x</b> "},
        {"", "plain", "plain"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(imMessageListPreview(c.type, c.content), c.preview) << c.type.toStdString();
}

TEST(ImMessageListPreviewTest, ReplyPreviewCutsTheBodyAt36Units)
{
    const QString emoji = QString::fromUtf16(u"😀");
    struct Case
    {
        const char *what;
        QString body;
        QString quoted;
        QString preview;
    };
    // Only the body counts against the 36 units; the prefix and the quote come on top. After 35
    // letters the emoji takes units 36 and 37, so the cut moves back to 35. After 34 letters it
    // takes units 35 and 36 and stays, and only the "b" gives way to the ellipsis.
    const Case cases[] = {
        {"36 units stay", QString(36, 'a'), "图", "回复 图：" + QString(36, 'a')},
        {"37 units are cut", QString(37, 'a'), "图", "回复 图：" + QString(36, 'a') + kEllipsis},
        {"empty quote reads 消息", "hi", "", "回复 消息：hi"},
        // A pair that would straddle the cut is left out whole.
        {"no half emoji", QString(35, 'a') + emoji + "b", "q", "回复 q：" + QString(35, 'a') + kEllipsis},
        {"an emoji that ends at 36 stays", QString(34, 'a') + emoji + "b", "q", "回复 q：" + QString(34, 'a') + emoji + kEllipsis},
    };
    for (const Case &c : cases) {
        const QString content = imEncodeReplyPayload(c.body, false, {}, "text", c.quoted, 1, 2);
        EXPECT_EQ(imReplyListPreview(content), c.preview) << c.what;
    }
}

TEST(ImGroupEventCaptionTest, CaptionsEventsAndNotices)
{
    struct Case
    {
        const char *what;
        QString type;
        QString content;
        QString caption;
    };
    // A join with a known person is worded from the names; failing that the event's own text or
    // message is used, and last the trimmed raw JSON. Null and blank names let the search go on to
    // the next key, but a name of the wrong type ends it and shows the raw JSON.
    const Case cases[] = {
        {"invited join", "group_event",
         R"({"event":"member_join","member":{"name":"Ann"},"inviter":{"display_name":"Bo"}})", "Bo 邀请 Ann 加入群聊"},
        {"join without inviter", "group_event", R"({"event":"member_join","member":{"name":"Ann"}})", "Ann 加入群聊"},
        {"type alias, subject, invited_by, full_name", " Group_Notice ",
         R"({"type":" JOIN ","subject":{"full_name":" Cy "},"invited_by":{"name":"Di"}})", "Di 邀请 Cy 加入群聊"},
        {"an empty member name falls to the next key", "group_event",
         R"({"event":"join","member":{"name":"  "},"user":{"name":"Ed"}})", "Ed 加入群聊"},
        {"a name key present with null falls to the next alias", "group_event",
         R"({"event":"join","member":{"name":null,"display_name":"Fay"}})", "Fay 加入群聊"},
        {"a member that is not an object has no name", "group_event", R"({"event":"join","member":"Ann","text":"t"})", "t"},
        {"join without person uses text", "group_event", R"({"event":"join","text":" 有人加入 "})", "有人加入"},
        {"message alias", "group_event", R"({"event":"rename","message":"群名已修改"})", "群名已修改"},
        {"no caption shows the raw JSON", "group_event", R"( {"event":"mute_all"} )", R"({"event":"mute_all"})"},
        {"a wrongly typed name shows the raw JSON", "group_event", R"({"event":"join","member":{"name":5}})",
         R"({"event":"join","member":{"name":5}})"},
        {"a wrongly typed event shows the raw JSON", "group_event", R"({"event":1,"text":"x"})", R"({"event":1,"text":"x"})"},
        {"plain notice trimmed", "group_notice", "  公告：周五团建 ", "公告：周五团建"},
        {"broken JSON shows as text", "group_event", "{oops", "{oops"},
        {"a JSON list shows as text", "group_event", "[1]", "[1]"},
        {"other kinds untouched", "text", "  hi  ", "  hi  "},
    };
    for (const Case &c : cases)
        EXPECT_EQ(imFormatGroupEventLine(c.type, c.content), c.caption) << c.what;
}

TEST(ImGroupEventCaptionTest, ListPreviewCutsAfter40Units)
{
    const QString emoji = QString::fromUtf16(u"😀");
    EXPECT_EQ(imGroupEventListPreview("group_notice", QString(40, 'n')), QString(40, 'n'));
    // Unlike the reply cut, this one goes below its limit: 41 units shrink to 37 plus the
    // ellipsis, 38 in all.
    EXPECT_EQ(imGroupEventListPreview("group_notice", QString(41, 'n')), QString(37, 'n') + kEllipsis);
    // The input is 36 + 2 + 3 = 41 units, so it is cut, and unit 37 is the first half of the
    // emoji, which leaves 36 letters.
    EXPECT_EQ(imGroupEventListPreview("group_notice", QString(36, 'n') + emoji + "xxx"), QString(36, 'n') + kEllipsis);
}

TEST(ImMessageTtlTest, PresetsInOrder)
{
    const auto &presets = imMessageTtlPresets();
    // ASSERT ends the test on a wrong size, so the loop below cannot index past the end of a
    // shorter list.
    ASSERT_EQ(presets.size(), 5);
    const std::pair<const char *, qint64> expected[] = {
        {"永久保留", 0}, {"1 小时", 3600}, {"1 天", 86400}, {"7 天", 604800}, {"30 天", 2592000}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(presets.at(i).label, QString(expected[i].first));
        EXPECT_EQ(presets.at(i).seconds, expected[i].second);
    }
}

TEST(ImMessageTtlTest, LabelsPresetsAndRealDurations)
{
    // The largest unit that divides evenly is used: 5400 is one and a half hours and so reads as
    // 90 minutes, and 3601 is not even whole minutes. A negative value reads like 0.
    const std::pair<qint64, const char *> cases[] = {
        {0, "永久保留"},    {3600, "1 小时"},  {86400, "1 天"},    {604800, "7 天"},  {2592000, "30 天"},
        // Not a preset: the real duration, never "永久保留".
        {7200, "2 小时"},   {172800, "2 天"},  {120, "2 分钟"},    {5400, "90 分钟"}, {45, "45 秒"},
        {3601, "3601 秒"},  {-5, "永久保留"},
    };
    for (const auto &[seconds, label] : cases)
        EXPECT_EQ(imMessageTtlLabel(seconds), QString(label)) << seconds;
}

TEST(ImTextCutsTest, NeverSplitSurrogatePairs)
{
    const QString emoji = QString::fromUtf16(u"😀");
    EXPECT_EQ(imCutUtf16("abc", 5), QString("abc"));
    EXPECT_EQ(imCutUtf16("abc", 2), QString("ab"));
    EXPECT_EQ(imCutUtf16("a" + emoji, 2), QString("a"));
    EXPECT_EQ(imCutUtf16("a" + emoji + "b", 3), "a" + emoji);
    EXPECT_EQ(imCutUtf16("abc", 0), QString());
    // The text has five UTF-16 units but three code points.
    EXPECT_EQ(imCodePointCount(emoji + "a" + emoji), 3);
}

TEST(ImTextCutsTest, FirstCharacterIsWhole)
{
    // One code point would not be enough here: the flag is made of two, and the family is three
    // people held together by joiners.
    const std::pair<QString, QString> cases[] = {
        {"李雷", "李"},
        {QString::fromUtf16(u"😀abc"), QString::fromUtf16(u"😀")},
        // A flag and a joined family are one character each; so is a letter with a combining accent.
        {QString::fromUtf16(u"🇨🇳x"), QString::fromUtf16(u"🇨🇳")},
        {QString::fromUtf16(u"👩‍👩‍👧z"), QString::fromUtf16(u"👩‍👩‍👧")},
        {QString::fromUtf16(u"e\u0301cole"), QString::fromUtf16(u"e\u0301")},
        {"", ""},
    };
    for (const auto &[text, first] : cases)
        EXPECT_EQ(imFirstCharacter(text), first);
}

} // namespace
} // namespace velmora::im
