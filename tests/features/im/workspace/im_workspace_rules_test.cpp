// The chats tab's rules without widgets: the two sections and their order, each row's title, letter,
// preview, time and badge, and the chat locations with their encoded titles.

#include "features/im/workspace/im_workspace_chat_rules.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace velmora::im {
namespace {

// The title is made from the id, so id 3 is titled "会话 3". The type is stored exactly as given,
// with its spaces and letter case, which is what lets a test hand in an untidy one such as "
// GROUP ".
ImConversation conversation(qint64 id, QString type, qint64 lastMessageAt, bool pinned = false, qint64 pinnedAt = 0)
{
    ImConversation c;
    c.id = id;
    c.type = std::move(type);
    c.title = u"会话 "_s + QString::number(id);
    c.lastMessageAt = lastMessageAt;
    c.pinned = pinned;
    c.pinnedAt = pinnedAt;
    return c;
}

// One list comparison on the result checks membership, order and count of a section together.
QList<qint64> idsOf(const QList<ImWorkspaceChatRowModel> &rows)
{
    QList<qint64> ids;
    for (const ImWorkspaceChatRowModel &row : rows)
        ids.append(row.conversation.id);
    return ids;
}

TEST(ImWorkspaceChatRules, UnreadBadgeCapsAtNinetyNine)
{
    const struct
    {
        qint64 count;
        QString label;
    } cases[] = {{-3, u""_s}, {0, u""_s}, {1, u"1"_s}, {9, u"9"_s}, {10, u"10"_s}, {99, u"99"_s}, {100, u"99+"_s}, {1000, u"99+"_s}};
    for (const auto &c : cases)
        EXPECT_EQ(imUnreadBadgeLabel(c.count), c.label) << c.count;
}

TEST(ImWorkspaceChatRules, TimeLabelIsHourAndMinuteWithoutADate)
{
    // Zero and negative stamps count as no time: the label is empty instead of a time on 1 January
    // 1970.
    EXPECT_EQ(imWorkspaceSimpleTime(0), u""_s);
    EXPECT_EQ(imWorkspaceSimpleTime(-5), u""_s);
    // Built in local time and then turned into epoch seconds, so the expected text holds in
    // whatever zone the machine runs. 9:05 also shows that both parts are padded to two digits.
    const QDateTime yesterdayMorning(QDate::currentDate().addDays(-1), QTime(9, 5), Qt::LocalTime);
    EXPECT_EQ(imWorkspaceSimpleTime(yesterdayMorning.toSecsSinceEpoch()), u"09:05"_s);
    // The 58 seconds are cut off; rounding to the nearest minute would give 00:00.
    const QDateTime evening(QDate(2026, 3, 1), QTime(23, 59, 58), Qt::LocalTime);
    EXPECT_EQ(imWorkspaceSimpleTime(evening.toSecsSinceEpoch()), u"23:59"_s);
}

TEST(ImWorkspaceChatRules, SectionsSplitByTypeAndSortPinnedThenRecency)
{
    // The type is matched after trimming and without regard to case, so "  GROUP ", "channel" and
    // "supergroup" go to the groups, while an unknown type such as "whatever" falls to the direct
    // chats.
    const QList<ImConversation> list = {
        conversation(1, u"direct"_s, 500),
        conversation(2, u"  GROUP "_s, 100),
        conversation(3, u"direct"_s, 50, true, 100),
        conversation(4, u"direct"_s, 10, true, 200),
        conversation(5, u"channel"_s, 900),
        conversation(6, u"whatever"_s, 700),
        conversation(7, u"supergroup"_s, 300, true, 1),
    };
    const ImWorkspaceChatSections sections = imWorkspaceChatSections(list, {});
    // Pinned by newer pin even with an older message; the newest unpinned message after both.
    EXPECT_EQ(idsOf(sections.direct), (QList<qint64>{4, 3, 6, 1}));
    // Conversation 7 leads by its pin although its message (300) is older than that of 5 (900);
    // the unpinned ones follow by time, 900 before 100.
    EXPECT_EQ(idsOf(sections.groups), (QList<qint64>{7, 5, 2}));
    // These rows are conversation 2, typed "  GROUP ", and conversation 6, typed "whatever": the
    // row's flag has to follow the same reading of the type as the split into sections.
    EXPECT_TRUE(sections.groups[2].isGroup);
    EXPECT_FALSE(sections.direct[2].isGroup);
}

TEST(ImWorkspaceChatRules, RowTitlesLettersAndPreviews)
{
    ImFriend dave;
    dave.id = 1004;
    dave.loginId = u"dave"_s;
    dave.fullName = u"Dave Miller"_s;
    // The remark differs from the full name, so the cases show which of the two becomes the title.
    dave.remark = u"Dave · 设计"_s;
    const QList<ImFriend> friends = {dave};

    ImConversation withFriend = conversation(1, u"direct"_s, 0);
    withFriend.title = u"Dave Miller"_s;
    withFriend.peerUserId = 1004;
    withFriend.peerOnline = true;
    // Peer 0 and peer 4242 match nobody in the friends list, so these rows fall back to the
    // conversation's own title.
    ImConversation noPeer = withFriend;
    noPeer.peerUserId = 0;
    ImConversation stranger = withFriend;
    stranger.peerUserId = 4242;
    // An empty title stays empty in the row, but the avatar still needs a letter: "聊" for a direct
    // chat and "群" for a group.
    ImConversation emptyDirect = conversation(2, u"direct"_s, 0);
    emptyDirect.title.clear();
    ImConversation emptyGroup = conversation(3, u"group"_s, 0);
    emptyGroup.title.clear();
    emptyGroup.peerOnline = true;
    ImConversation emoji = conversation(4, u"direct"_s, 0);
    emoji.title = u"😀 smile"_s;
    emoji.lastMessage = u"在吗"_s;
    // The thumb and its skin tone are two code points in four UTF-16 units, so taking the title's
    // first QChar would yield half of a surrogate pair.
    ImConversation toned = conversation(5, u"direct"_s, 0);
    toned.title = u"👍🏽 ok"_s;

    const struct
    {
        ImConversation conversation;
        QString title, letter, preview;
        bool online;
    } cases[] = {
        {withFriend, u"Dave · 设计"_s, u"D"_s, u"暂无消息"_s, true},
        {noPeer, u"Dave Miller"_s, u"D"_s, u"暂无消息"_s, true},
        {stranger, u"Dave Miller"_s, u"D"_s, u"暂无消息"_s, true},
        {emptyDirect, u""_s, u"聊"_s, u"暂无消息"_s, false},
        {emptyGroup, u""_s, u"群"_s, u"暂无消息"_s, false}, // a group never shows the dot
        {emoji, u"😀 smile"_s, u"😀"_s, u"在吗"_s, false},
        {toned, u"👍🏽 ok"_s, u"👍🏽"_s, u"暂无消息"_s, false}, // the whole character, skin tone and all
    };
    for (const auto &c : cases) {
        const ImWorkspaceChatRowModel row = imWorkspaceChatRowModel(c.conversation, friends);
        EXPECT_EQ(row.title, c.title) << c.conversation.id;
        EXPECT_EQ(row.avatarLetter, c.letter) << c.conversation.id;
        EXPECT_EQ(row.preview, c.preview) << c.conversation.id;
        EXPECT_EQ(row.peerOnline, c.online) << c.conversation.id;
    }
}

TEST(ImWorkspaceChatRules, AvatarUrlsAreResolvedAndOnlyWebSchemesKept)
{
    // An address of nothing but spaces counts as none, and spaces around a real one are trimmed.
    EXPECT_EQ(imResolvedConversationAvatarUrl(u"   "_s), u""_s);
    EXPECT_EQ(imResolvedConversationAvatarUrl(u" https://cdn.example/a.png "_s), u"https://cdn.example/a.png"_s);
    EXPECT_EQ(imResolvedConversationAvatarUrl(u"file:///etc/passwd"_s), u""_s);
    // The base put in front of a bare path is not spelled out here; the two checks ask only that
    // the path survives at the end and that a web scheme stands at the start.
    EXPECT_TRUE(imResolvedConversationAvatarUrl(u"/media/seed/a.png"_s).endsWith(u"/media/seed/a.png"_s));
    EXPECT_TRUE(imResolvedConversationAvatarUrl(u"/media/seed/a.png"_s).startsWith(u"http"_s));
}

TEST(ImWorkspaceChatRules, ChatLocationsEncodeTheTitleAsAUriComponent)
{
    // The ampersand must be escaped or it would end the title parameter, and a space becomes %20,
    // not a plus sign.
    EXPECT_EQ(imChatLocation(42, u"A&B 产品"_s), u"/im/chat/42?title=A%26B%20%E4%BA%A7%E5%93%81"_s);
    EXPECT_EQ(imChatLocation(u"7"_s, QString()), u"/im/chat/7?title="_s);
    // The marks left bare are those that JavaScript's encodeURIComponent leaves bare.
    // QUrl::toPercentEncoding with its defaults would escape ' ( ) * ! as well and break this
    // case.
    EXPECT_EQ(imChatLocation(1, u"a+b=c/d?#'(x)*!~_.-"_s), u"/im/chat/1?title=a%2Bb%3Dc%2Fd%3F%23'(x)*!~_.-"_s);
    EXPECT_EQ(imChatSearchLocation(103, u"产品 讨论"_s), u"/im/chat/103/search?title=%E4%BA%A7%E5%93%81%20%E8%AE%A8%E8%AE%BA"_s);
}

} // namespace
} // namespace velmora::im
