/*
 * Checks by table what can be done with a chat row: which actions it offers, what text a copy
 * takes, how a quote of it is shortened, and which content types are sealed against some actions.
 * A last table merges the user ids found in a group call's JSON payload. Two small helpers build
 * the rows, each test runs its cases through one function, and a failing case prints its name or
 * input. The tests share no state, so their order does not matter.
 */
#include "features/im/content/call_log_content.h"
#include "features/im/chat/group_call_record.h"
#include "features/im/chat/message_actions.h"
#include "support/qt_print.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace velmora::im::message_actions_test {
namespace {

using A = ImMessageAction;

// The defaults describe a message with a valid id from someone else. The content type is set in
// every row built here, which is what lets the tests dereference it without a check.
ImChatEntry row(const QString &type, const QString &body, std::optional<qint64> id = 10, bool mine = false)
{
    ImChatEntry line;
    line.id = id;
    line.isMine = mine;
    line.body = body;
    line.contentType = type;
    return line;
}

// An own row without a message id, known by its client id alone. Exactly one of isPending and
// isFailed is set.
ImChatEntry pending(const QString &body, bool failed)
{
    ImChatEntry line = row("text", body, std::nullopt, true);
    line.isPending = !failed;
    line.isFailed = failed;
    line.clientMsgId = QStringLiteral("1_1");
    return line;
}

TEST(ImMessageActionsTest, OfferedActionsPerRow)
{
    const QString callLog = imCallLogEncode(5, ImCallLogEnd::hangup, false);
    struct Case
    {
        const char *what;
        ImChatEntry line;
        bool mine;
        QList<A> actions;
    };
    // The lists are compared in order, so the order of the actions counts too. Quote and forward
    // need a positive id: the same text offers both with id 10 and neither with id 0. Recall also
    // needs the row to be mine. Call logs, group events and notices can be quoted but not
    // forwarded, and an own call log cannot be recalled.
    const Case cases[] = {
        {"pending text", pending("hi", false), true, {A::copy}},
        {"failed text", pending("hi", true), true, {A::copy, A::resend}},
        {"another member's text", row("text", "hi"), false, {A::copy, A::quote, A::forward}},
        {"my text", row("text", "hi", 10, true), true, {A::copy, A::quote, A::forward, A::recall}},
        {"my image", row("image", R"({"url":"/a"})", 10, true), true, {A::quote, A::forward, A::recall}},
        {"my contact card", row("contact_card", R"({"user_id":3})", 10, true), true, {A::quote, A::forward, A::recall}},
        {"call log", row("call_log", callLog), false, {A::copy, A::quote}},
        {"my call log", row("call_log", callLog, 10, true), true, {A::copy, A::quote}},
        {"group event", row("group_event", R"({"event":"join","member":{"name":"A"}})"), false, {A::copy, A::quote}},
        {"group notice", row("GROUP_NOTICE", "公告"), false, {A::copy, A::quote}},
        {"group call card", row("group_call", R"({"is_video":true})", 10, true), true, {A::copy}},
        {"recalled", row("recall", "你撤回了一条消息", 10, true), true, {}},
        {"unknown kind from someone", row("sticker", "x"), false, {A::quote, A::forward}},
        {"text without id", row("text", "hi", 0), false, {A::copy}},
        {"empty text", row("text", ""), false, {A::quote, A::forward}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(imMessageActionsFor(c.line, c.mine, *c.line.contentType), c.actions) << c.what;
}

TEST(ImMessageActionsTest, CopyableText)
{
    const QString location = R"({"lat":1,"lng":2,"label":"x"})";
    struct Case
    {
        const char *what;
        ImChatEntry line;
        std::optional<QString> text;
    };
    // Plain text is copied with its outer spaces, unlike a quote, which trims them. For a group
    // call the wording depends on whose call it is and on is_video, and a body that is not JSON
    // falls back to a general label.
    const Case cases[] = {
        {"text", row("text", " hi "), " hi "},
        {"location copies the stored JSON", row("location", location), location},
        {"reply copies its own text", row("reply", "my answer"), "my answer"},
        {"my group call", row("group_call", R"({"is_video":false})", 1, true), "你发起了群语音通话，成员可从记录中加入"},
        {"their group call", row("group_call", R"({"is_video":true})"), "群视频通话 · 点击加入"},
        {"unreadable group call", row("group_call", "oops"), "群通话"},
        {"call log from them", row("call_log", imCallLogEncode(0, ImCallLogEnd::cancel, true)), "对方已取消"},
        {"group event", row("group_event", R"({"text":"改名"})"), "改名"},
        {"image", row("image", "/a.png"), std::nullopt},
        {"audio", row("audio", "{}"), std::nullopt},
        {"recall", row("recall", "撤回"), std::nullopt},
        {"unknown", row("sticker", "x"), std::nullopt},
        {"empty text", row("text", ""), std::nullopt},
        {"separator", ImChatEntry::separator("09:00"), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(imCopyableLineText(c.line, c.line.contentType.value_or("text")), c.text) << c.what;
}

TEST(ImMessageActionsTest, QuoteExcerpts)
{
    // This character takes two UTF-16 units, so a limit counted in QChar would cut after 60 of
    // them. The last case expects 120 whole characters, 240 units, before the ellipsis.
    const QString emoji = QString::fromUtf16(u"😀");
    const QString ellipsis = QString(QChar(0x2026));
    struct Case
    {
        const char *what;
        ImChatEntry line;
        QString excerpt;
    };
    const Case cases[] = {
        {"image", row("image", "{}"), "[图片]"},
        {"video", row("video", "{}"), "[视频]"},
        {"audio", row("audio", "{}"), "[语音]"},
        {"file", row("file", "{}"), "[文件]"},
        {"contact card", row("contact_card", "{}"), "[名片]"},
        {"empty location", row("location", ""), "[位置]"},
        {"unknown", row("sticker", "x"), "[消息]"},
        {"text trimmed", row("text", "  hi  "), "hi"},
        {"120 code points whole", row("text", QString(120, 'a')), QString(120, 'a')},
        {"121 code points cut", row("text", QString(121, 'a')), QString(120, 'a') + ellipsis},
        {"emoji count once", row("text", emoji.repeated(121)), emoji.repeated(120) + ellipsis},
    };
    for (const Case &c : cases)
        EXPECT_EQ(imQuoteExcerptForDraft(c.line, *c.line.contentType), c.excerpt) << c.what;
}

TEST(ImMessageActionsTest, SealedKinds)
{
    // The mixed-case entry shows that letter case does not matter.
    for (const char *type : {"recall", "group_event", "group_notice", "call_log", "group_call", "Call_Log"})
        EXPECT_TRUE(imIsSealedActionContentType(type)) << type;
    for (const char *type : {"text", "reply", "image", "location", ""})
        EXPECT_FALSE(imIsSealedActionContentType(type)) << type;
}

TEST(ImGroupCallRecordTest, MergedInviteIds)
{
    struct Case
    {
        const char *payload;
        std::optional<QList<qint64>> ids;
    };
    // Invited ids come first without repeats, then the initiator if not yet listed: [3,3,"x",0,5]
    // with initiator 7 gives 3, 5, 7. A fraction is cut off (4.8 becomes 4), while strings, null,
    // zero and negative numbers are dropped. When no id is left, the result is nullopt and not an
    // empty list.
    const Case cases[] = {
        {R"({"invited_user_ids":[3,3,"x",0,5],"initiator_user_id":3})", QList<qint64>{3, 5}},
        {R"({"invited_user_ids":[3,3,"x",0,5],"initiator_user_id":7})", QList<qint64>{3, 5, 7}},
        {R"({"invited_user_ids":[4.8,-2,null],"initiator_user_id":"9"})", QList<qint64>{4}},
        {R"({"initiator_user_id":2})", QList<qint64>{2}},
        {R"({"invited_user_ids":"3","initiator_user_id":0})", std::nullopt},
        {R"({})", std::nullopt},
    };
    for (const Case &c : cases) {
        const QJsonObject payload = QJsonDocument::fromJson(c.payload).object();
        EXPECT_EQ(imMergedIdsForGroupCallRecord(payload), c.ids) << c.payload;
    }
}

} // namespace
} // namespace velmora::im::message_actions_test
