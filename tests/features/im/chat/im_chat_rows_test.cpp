// From the chat's rows to what each row shows: bodies by content type, stand-ins for content that
// cannot be used, captions, the read label, mentions and row keys.

#include "features/im/chat/im_chat_rows.h"

#include <gtest/gtest.h>

using namespace velmora::im;

namespace im_chat_rows_test {
namespace {

// Builds a message with a known id and leaves the pending, failed and replay flags at their
// defaults; tests that need those set them on a copy. The creation time follows from the id, so id
// 9 gives 1700000009, a number that the audio key check further down spells out.
ImChatEntry message(qint64 id, bool mine, const QString &type, const QString &body)
{
    ImChatEntry line;
    line.id = id;
    line.isMine = mine;
    line.contentType = type;
    line.body = body;
    line.createdAt = 1'700'000'000 + id;
    return line;
}

// Varies just the type, because the mention test needs the same context once as a group and once
// as a direct conversation.
ImConversation conversation(const QString &type)
{
    ImConversation c;
    c.id = 7;
    c.type = type;
    return c;
}

// Runs each table entry as a chat of one message with an empty context, so a row's look can come
// from its content type and content alone.
TEST(ImChatRowsOf, EachContentTypeGetsItsBodyOrItsStandIn)
{
    struct Case
    {
        const char *type;
        const char *content;
        ImChatRowKind kind;
        ImBubbleBodyKind body;
        bool bubble;
        QString text;  // the row's text when it matters
        bool italic;
    };
    // An empty expected text switches the text check off for message rows. It is used where the
    // body shows a picture, file, player or place instead of the row's text.
    const QString none;
    // "Image" shows that the type is matched without regard to case; "TEXT" alone would not, since
    // an empty or unknown type becomes text as well. Content that parses can still be refused for
    // its URL scheme, as with file: and smb: here. Location differs from the other media: it keeps
    // its own body even when its content is not JSON.
    const Case cases[] = {
        {"TEXT", "<b>x</b>", ImChatRowKind::message, ImBubbleBodyKind::text, true, QStringLiteral("<b>x</b>"), false},
        {"", "hi", ImChatRowKind::message, ImBubbleBodyKind::text, true, QStringLiteral("hi"), false},
        {"some_future_kind", "hi", ImChatRowKind::message, ImBubbleBodyKind::text, true, QStringLiteral("hi"), false},
        {"Image", R"({"url":"https://cdn.example.test/a.png"})", ImChatRowKind::message, ImBubbleBodyKind::image, false, none, false},
        {"image", R"({"url":"file:///etc/passwd"})", ImChatRowKind::message, ImBubbleBodyKind::plain, false, QStringLiteral("[图片]"), false},
        {"image", "not json", ImChatRowKind::message, ImBubbleBodyKind::plain, false, QStringLiteral("[图片]"), false},
        {"file", R"({"name":"a.pdf","url":"https://cdn.example.test/a.pdf"})", ImChatRowKind::message, ImBubbleBodyKind::file, false, none, false},
        {"file", "{}", ImChatRowKind::message, ImBubbleBodyKind::plain, false, QStringLiteral("[文件]"), false},
        {"audio", R"({"url":"https://cdn.example.test/a.m4a","duration":3.2})", ImChatRowKind::message, ImBubbleBodyKind::audio, false, none, false},
        {"audio", "x", ImChatRowKind::message, ImBubbleBodyKind::plain, false, QStringLiteral("语音消息"), true},
        {"video", R"({"url":"https://cdn.example.test/v.mp4"})", ImChatRowKind::message, ImBubbleBodyKind::video, false, none, false},
        {"video", R"({"url":"smb://host/share/v.mp4"})", ImChatRowKind::message, ImBubbleBodyKind::plain, false, QStringLiteral("视频消息"), true},
        {"contact_card", "x", ImChatRowKind::message, ImBubbleBodyKind::plain, false, QStringLiteral("[名片]"), false},
        {"location", "not json", ImChatRowKind::message, ImBubbleBodyKind::location, false, none, false},
        {"recall", "对方撤回了一条消息", ImChatRowKind::message, ImBubbleBodyKind::plain, true, QStringLiteral("对方撤回了一条消息"), true},
        {"group_call", "not json", ImChatRowKind::groupCall, ImBubbleBodyKind::text, true, QStringLiteral("群通话"), false},
        {"group_notice", "  周五放假  ", ImChatRowKind::systemLine, ImBubbleBodyKind::text, true, QStringLiteral("周五放假"), false},
        {"call_log", "x", ImChatRowKind::systemLine, ImBubbleBodyKind::text, true, QStringLiteral("[通话]"), false},
    };
    for (const Case &c : cases) {
        // The literals are UTF-8 and some hold Chinese text, hence fromUtf8 for the content. The
        // second argument is a default context: no conversation type, members, read label or
        // callbacks.
        const QList<ImChatRow> models =
            imChatRowsOf({message(5, true, QString::fromUtf8(c.type), QString::fromUtf8(c.content))}, {});
        // Must stop the test on failure, because the next line indexes the list.
        ASSERT_EQ(models.size(), 1);
        const ImChatRow &model = models[0];
        EXPECT_EQ(model.kind, c.kind) << c.type << " " << c.content;
        // Group calls and system lines are compared by kind and text alone. The body, bubble and
        // italic values in their table entries are fillers that nothing checks.
        if (c.kind != ImChatRowKind::message) {
            EXPECT_EQ(model.text, c.text) << c.type;
            continue;
        }
        EXPECT_EQ(model.body, c.body) << c.type << " " << c.content;
        EXPECT_EQ(model.usesBubble, c.bubble) << c.type;
        EXPECT_EQ(model.italic, c.italic) << c.type;
        if (!c.text.isEmpty()) {
            EXPECT_EQ(model.text, c.text) << c.type;
        }
    }
}

// Puts four kinds of content in one list, so the indexes below follow the order audio, card,
// place, reply. Each entry holds at least one value that has to be completed, trimmed or replaced
// before it can be shown.
TEST(ImChatRowsOf, MediaRowsCarryWhatTheirBodiesShow)
{
    // The URL is relative on purpose: the row must turn it into an absolute http address that
    // still ends in the same path.
    ImChatEntry audio = message(9, false, QStringLiteral("audio"), QStringLiteral(R"({"url":"/files/v.m4a","duration":3.2})"));
    audio.clientMsgId = QStringLiteral("c9");
    ImChatEntry card = message(10, false, QStringLiteral("contact_card"),
                              QStringLiteral(R"({"user_id":3,"login_id":" lisi ","full_name":""})"));
    // The latitude is a JSON number and the longitude a string; both forms have to count for the
    // row to report coordinates.
    ImChatEntry place = message(11, false, QStringLiteral("location"),
                               QStringLiteral(R"({"label":" 世纪大道 ","lat":31.2,"lng":"121.5"})"));
    ImChatEntry reply = message(12, true, QStringLiteral("reply"), QStringLiteral("好的"));
    reply.replySenderId = 4;
    reply.replyPreview = QStringLiteral("   ");
    ImChatRowContext context;
    // The row builder gets the quoted author's name through this callback. It is handed
    // replySenderId, so 4 comes back as 用户4.
    context.quoteAuthor = [](qint64 sender) { return QStringLiteral("用户%1").arg(sender); };
    const QList<ImChatRow> models = imChatRowsOf({audio, card, place, reply}, context);

    EXPECT_TRUE(models[0].mediaUrl.startsWith(QStringLiteral("http"))) << models[0].mediaUrl.toStdString();
    EXPECT_TRUE(models[0].mediaUrl.endsWith(QStringLiteral("/files/v.m4a")));
    // The key joins id, client id and creation time: 9, c9 and 1700000000 + 9.
    EXPECT_EQ(models[0].audioKey, QStringLiteral("9_c9_1700000009"));
    EXPECT_EQ(models[0].audioSeconds, 3.2);
    EXPECT_EQ(models[0].estimatedHeight, 76);
    EXPECT_EQ(models[1].cardTitle, QStringLiteral("lisi")) << "the login id stands in for an empty name";
    // The card's JSON names no picture, so the URL stays empty and the letter, taken from the
    // trimmed title, has something to stand in for.
    EXPECT_EQ(models[1].mediaUrl, QString());
    EXPECT_EQ(models[1].cardLetter, QStringLiteral("l"));
    EXPECT_EQ(models[2].locationLabel, QStringLiteral("世纪大道"));
    EXPECT_TRUE(models[2].locationHasCoordinates);
    EXPECT_EQ(models[3].quoteAuthor, QStringLiteral("用户4"));
    EXPECT_EQ(models[3].quotePreview, QStringLiteral("「消息」"));
    EXPECT_EQ(models[3].text, QStringLiteral("好的"));
}

TEST(ImChatRowsOf, OnlyTheRowAtTheReadLabelIndexCarriesALabelWhenItIsAConfirmedOwnMessage)
{
    QList<ImChatEntry> lines;
    // The separator takes index 0, so the label index counts all rows and not just messages; index
    // 3 is the message with id 3.
    lines << ImChatEntry::separator(QStringLiteral("09:00"));
    lines << message(1, true, QStringLiteral("text"), QStringLiteral("a"));
    lines << message(2, false, QStringLiteral("text"), QStringLiteral("b"));
    lines << message(3, true, QStringLiteral("text"), QStringLiteral("c"));
    struct Case
    {
        qsizetype index;
        qint64 readThrough;
        QString expected; // on row 3 when the index points at it
    };
    // The label compares the peer's read-through id with the row's id: 3 reaches message 3 and
    // gives 已读, while 2 and 0 fall short and give 未读.
    const Case cases[] = {{3, 3, QStringLiteral("已读")}, {3, 2, QStringLiteral("未读")}, {3, 0, QStringLiteral("未读")}};
    for (const Case &c : cases) {
        ImChatRowContext context;
        context.readLabelIndex = c.index;
        context.peerReadThroughId = c.readThrough;
        const QList<ImChatRow> models = imChatRowsOf(lines, context);
        // Counting over all rows catches a label on row 1, which is also an own message and, with
        // a read-through of 3, has been read too.
        int labelled = 0;
        for (const ImChatRow &model : models)
            labelled += model.readLabel.isEmpty() ? 0 : 1;
        EXPECT_EQ(labelled, 1);
        EXPECT_EQ(models[3].readLabel, c.expected) << c.readThrough;
    }
    // No index (a group conversation), or a row that is not a confirmed own message: no label.
    EXPECT_TRUE(imChatRowsOf(lines, {})[3].readLabel.isEmpty());
    // Pointers to members let one loop set each flag in turn on a fresh copy. Row 3 with the same
    // index carries a label in the cases above, so an empty label here is due to the flag.
    for (auto flag : {&ImChatEntry::isPending, &ImChatEntry::isFailed, &ImChatEntry::isLocalReplay}) {
        QList<ImChatEntry> flagged = lines;
        flagged[3].*flag = true;
        ImChatRowContext context;
        context.readLabelIndex = 3;
        EXPECT_TRUE(imChatRowsOf(flagged, context)[3].readLabel.isEmpty());
    }
    ImChatRowContext other;
    other.readLabelIndex = 2;
    EXPECT_TRUE(imChatRowsOf(lines, other)[2].readLabel.isEmpty()) << "not mine";
}

TEST(ImChatRowsOf, MentionsAreHighlightedInGroupsAndInReplies)
{
    ImChatEntry text = message(1, false, QStringLiteral("text"), QStringLiteral("@全体成员 开会"));
    text.mentionAll = true;
    // Copies the mentionAll mark along with the body; the reply therefore differs from the text in
    // id and type only.
    ImChatEntry reply = text;
    reply.id = 2;
    reply.contentType = QStringLiteral("reply");
    // Same words as the first text but without the mark, which shows that the mark and not the
    // wording decides.
    ImChatEntry unmarked = message(3, false, QStringLiteral("text"), QStringLiteral("@全体成员 开会"));
    // The shorter name is a prefix of the longer one. Matching @Ann first would highlight just
    // four characters of @Annabel.
    ImChatEntry member = message(4, false, QStringLiteral("text"), QStringLiteral("请 @Ann 和 @Annabel 看一下"));
    member.mentionedUserIds = {21, 22};
    ImGroupMember ann;
    ann.userId = 21;
    ann.displayName = QStringLiteral("Ann");
    ImGroupMember annabel;
    annabel.userId = 22;
    annabel.displayName = QStringLiteral("Annabel");
    ImChatRowContext context;
    // Stands in for the meeting detection: a text that contains 开会 gets a join label, another gets
    // an empty string, which means no offer.
    context.meetingJoinLabel = [](const QString &text) { return text.contains(QStringLiteral("开会")) ? QStringLiteral("加入会议") : QString(); };

    context.conversation = conversation(QStringLiteral("group"));
    QList<ImChatRow> models = imChatRowsOf({text, reply, unmarked, member}, context);
    // A range is a start and a length: @全体成员 starts at 0 and is five characters long.
    EXPECT_EQ(models[0].mentions, (QList<ImTextRange>{{0, 5}}));
    EXPECT_EQ(models[1].mentions, (QList<ImTextRange>{{0, 5}}));
    EXPECT_TRUE(models[2].mentions.isEmpty()) << "a text that mentions nobody is plain";
    EXPECT_TRUE(models[3].mentions.isEmpty()) << "members' names need the member list";
    EXPECT_EQ(models[0].joinMeetingLabel, QStringLiteral("加入会议"));

    context.members = QList<ImGroupMember>{ann, annabel};
    models = imChatRowsOf({member}, context);
    // @Ann starts at 2 after 请 and a space, with length 4; @Annabel starts at 9 with length 8.
    EXPECT_EQ(models[0].mentions, (QList<ImTextRange>{{2, 4}, {9, 8}})) << "the longer name wins where both fit";

    context.conversation = conversation(QStringLiteral("direct"));
    models = imChatRowsOf({text, reply}, context);
    EXPECT_TRUE(models[0].mentions.isEmpty()) << "outside groups a text is plain";
    EXPECT_EQ(models[1].mentions, (QList<ImTextRange>{{0, 5}})) << "a reply highlights in any conversation";
    EXPECT_EQ(models[1].joinMeetingLabel, QStringLiteral("加入会议"));
    // Its body would satisfy the callback above, so an empty label has to come from the recall
    // type.
    const ImChatEntry recalled = message(5, true, QStringLiteral("recall"), QStringLiteral("开会"));
    EXPECT_TRUE(imChatRowsOf({recalled}, context)[0].joinMeetingLabel.isEmpty()) << "a recalled text offers no join";
}

TEST(ImChatRowsOf, KeysFollowTheMessageAcrossBuildsAndStayUnique)
{
    // A message not yet confirmed has no id, just a client id, and its key must come from that.
    ImChatEntry pending;
    pending.isMine = true;
    pending.clientMsgId = QStringLiteral("c1");
    pending.body = QStringLiteral("x");
    pending.isPending = true;
    ImChatEntry anonymous;
    anonymous.body = QStringLiteral("old cache row");
    // Holds two messages with the same id and two rows with neither id nor client id, the cases in
    // which keys would collide.
    const QList<ImChatEntry> lines{ImChatEntry::separator(QStringLiteral("09:00")), message(5, false, {}, QStringLiteral("a")),
                                  message(5, false, {}, QStringLiteral("a again")), pending, anonymous, anonymous};
    const QList<ImChatRow> models = imChatRowsOf(lines, {});
    QStringList keys;
    for (const ImChatRow &model : models)
        keys << model.key;
    // The separator borrows the key of the message that follows it, with a time_ prefix. A
    // repeated key gets a counter from #1 on, while its first holder stays unchanged.
    EXPECT_EQ(keys, (QStringList{QStringLiteral("time_id_5"), QStringLiteral("id_5"), QStringLiteral("id_5#1"),
                                  QStringLiteral("cid_c1"), QStringLiteral("row"), QStringLiteral("row#1")}));
    EXPECT_EQ(models[0].estimatedHeight, 44);
    EXPECT_EQ(models[3].pending, true);
}

} // namespace
} // namespace im_chat_rows_test
