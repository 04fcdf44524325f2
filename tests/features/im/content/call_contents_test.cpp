/*
 * Covers the two kinds of call message: the log of a finished call and the card that invites a
 * group to join one. For both, a writer fixes the exact JSON text and a reader turns content into
 * captions that differ between the sender and the others. Content that the log reader refuses
 * still gets a general label, whereas the group reader returns nothing and the caption function
 * needs a parsed object.
 */
#include "features/im/content/call_log_content.h"
#include "features/im/content/group_call_content.h"
#include "support/qt_print.h"

#include <gtest/gtest.h>

namespace velmora::im {
namespace {

TEST(ImCallLogTest, EncodesCompactlyInKeyOrder)
{
    EXPECT_EQ(imCallLogEncode(65, ImCallLogEnd::hangup, true), QString(R"({"v":1,"m":"video","e":"hangup","s":65})"));
    // A negative duration is written as 0.
    EXPECT_EQ(imCallLogEncode(-5, ImCallLogEnd::cancel, false), QString(R"({"v":1,"m":"voice","e":"cancel","s":0})"));
    EXPECT_EQ(imCallLogEncode(0, ImCallLogEnd::decline, false), QString(R"({"v":1,"m":"voice","e":"decline","s":0})"));
    EXPECT_EQ(imCallLogEncode(0, ImCallLogEnd::timeout, true), QString(R"({"v":1,"m":"video","e":"timeout","s":0})"));
}

TEST(ImCallLogTest, CaptionsAndPreviews)
{
    struct Case
    {
        const char *content;
        const char *mine;
        const char *theirs;
        const char *preview;
    };
    // The preview equals the sender's own caption in each row. Minutes never roll over into hours,
    // so 3600 s reads 60:00. A duration that truncates to 0, such as 0.9, is left out like a
    // missing one. The version truncates too, so 1.5 passes as 1, and spaces around the end reason
    // are ignored. A cancelled call needs no media type, but a media type that is not text makes
    // the log unreadable, as does a duration given as text or too large.
    const Case cases[] = {
        {R"({"v":1,"m":"video","e":"hangup","s":65})", "视频通话 · 1:05", "视频通话 · 1:05", "视频通话 · 1:05"},
        {R"({"v":1,"m":"voice","e":"hangup","s":59})", "语音通话 · 0:59", "语音通话 · 0:59", "语音通话 · 0:59"},
        {R"({"v":1,"m":"voice","e":"hangup","s":3600})", "语音通话 · 60:00", "语音通话 · 60:00", "语音通话 · 60:00"},
        {R"({"v":1,"m":"video","e":"hangup","s":0})", "视频通话", "视频通话", "视频通话"},
        {R"({"v":1,"m":"video","e":"hangup","s":0.9})", "视频通话", "视频通话", "视频通话"},
        {R"({"v":1,"m":"video","e":"hangup"})", "视频通话", "视频通话", "视频通话"},
        {R"({"v":1,"e":"cancel"})", "已取消", "对方已取消", "已取消"},
        {R"({"v":1,"m":"voice","e":" decline ","s":0})", "已拒绝", "对方已拒绝", "已拒绝"},
        {R"({"v":1.5,"m":"voice","e":"timeout"})", "未接听", "对方未接听", "未接听"},
        // Capitals are not "video".
        {R"({"v":1,"m":"VIDEO","e":"hangup","s":61})", "语音通话 · 1:01", "语音通话 · 1:01", "语音通话 · 1:01"},
        // Unreadable: another version, no version, an unknown or capitalised end, wrong types, not JSON.
        {R"({"v":2,"m":"voice","e":"hangup","s":1})", "[通话]", "[通话]", "[通话]"},
        {R"({"m":"voice","e":"hangup","s":1})", "[通话]", "[通话]", "[通话]"},
        {R"({"v":"1","m":"voice","e":"hangup"})", "[通话]", "[通话]", "[通话]"},
        {R"({"v":1,"m":"voice","e":"Hangup"})", "[通话]", "[通话]", "[通话]"},
        {R"({"v":1,"m":"voice","e":"missed"})", "[通话]", "[通话]", "[通话]"},
        {R"({"v":1,"m":"voice"})", "[通话]", "[通话]", "[通话]"},
        {R"({"v":1,"m":true,"e":"hangup"})", "[通话]", "[通话]", "[通话]"},
        {R"({"v":1,"m":"voice","e":"hangup","s":"5"})", "[通话]", "[通话]", "[通话]"},
        {R"({"v":1,"m":"voice","e":"hangup","s":1e300})", "[通话]", "[通话]", "[通话]"},
        {"通话 5 分钟", "[通话]", "[通话]", "[通话]"},
        {"[1]", "[通话]", "[通话]", "[通话]"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(imFormatCallLogCaption(c.content, true), QString(c.mine)) << c.content;
        EXPECT_EQ(imFormatCallLogCaption(c.content, false), QString(c.theirs)) << c.content;
        EXPECT_EQ(imCallLogListPreview(c.content), QString(c.preview)) << c.content;
    }
}

TEST(ImCallLogTest, EncodedLogsReadBack)
{
    // 125 s is 2 × 60 + 5, hence 2:05. The second argument false asks for the caption the other
    // side sees, which matters for the timeout below and not for a completed call.
    EXPECT_EQ(imFormatCallLogCaption(imCallLogEncode(125, ImCallLogEnd::hangup, false), false), QString("语音通话 · 2:05"));
    EXPECT_EQ(imFormatCallLogCaption(imCallLogEncode(0, ImCallLogEnd::timeout, true), false), QString("对方未接听"));
}

TEST(ImGroupCallContentTest, PayloadKeysInOrder)
{
    // The comparison is on bytes, so a changed key order or an added space fails it.
    EXPECT_EQ(imGroupCallMessagePayload("rtc_1700000000000000", 3, {5, 9}, true).toJson(),
              QByteArray(R"({"v":1,"call_id":"rtc_1700000000000000","is_video":true,"initiator_user_id":3,)"
                         R"("invited_user_ids":[5,9]})"));
    // With nobody invited the list is still written, as an empty array.
    EXPECT_EQ(imGroupCallMessagePayload("rtc_1", 3, {}, false).toJson(),
              QByteArray(R"({"v":1,"call_id":"rtc_1","is_video":false,"initiator_user_id":3,"invited_user_ids":[]})"));
}

TEST(ImGroupCallContentTest, ParsesObjectsOnlyAndCaptions)
{
    // Empty, blank, non-JSON and array content all give no payload. Valid JSON is not enough: the
    // top level has to be an object.
    EXPECT_FALSE(imTryParseGroupCallPayload(""));
    EXPECT_FALSE(imTryParseGroupCallPayload("  "));
    EXPECT_FALSE(imTryParseGroupCallPayload("[1,2]"));
    EXPECT_FALSE(imTryParseGroupCallPayload("group call"));
    const auto parsed = imTryParseGroupCallPayload(QString::fromUtf8(imGroupCallMessagePayload("rtc_1", 3, {5}, true).toJson()));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->value("call_id").toString(), QString("rtc_1"));

    struct Case
    {
        const char *content;
        const char *mine;
        const char *theirs;
    };
    // Just the JSON value true makes it a video call. The text "true" and a missing key both read
    // as voice, so an empty object still gets a caption.
    const Case cases[] = {
        {R"({"is_video":true})", "你发起了群视频通话，成员可从记录中加入", "群视频通话 · 点击加入"},
        {R"({"is_video":false})", "你发起了群语音通话，成员可从记录中加入", "群语音通话 · 点击加入"},
        {R"({"is_video":"true"})", "你发起了群语音通话，成员可从记录中加入", "群语音通话 · 点击加入"},
        {R"({})", "你发起了群语音通话，成员可从记录中加入", "群语音通话 · 点击加入"},
    };
    for (const Case &c : cases) {
        const auto payload = imTryParseGroupCallPayload(c.content);
        // The payload is dereferenced in the next lines, so a failed parse must end the test
        // first.
        ASSERT_TRUE(payload) << c.content;
        EXPECT_EQ(imGroupCallCardCaption(*payload, true), QString(c.mine)) << c.content;
        EXPECT_EQ(imGroupCallCardCaption(*payload, false), QString(c.theirs)) << c.content;
    }
}

} // namespace
} // namespace velmora::im
