/*
 * Checks the pure rules behind a chat's header and labels: who the other person is, the presence
 * subtitle, the title, the name over a quoted message, the composer's hint and the id read from a
 * route text. Two small builders make conversations and messages with just the fields these rules
 * are given. Larger rules run through tables of named cases, and the name is printed on failure,
 * so one wrong row is reported without stopping the rest. The peer found by the first rule is the
 * kind of value the subtitle and title rules take as an argument, but here each rule is fed
 * directly and tested alone.
 */
#include "features/im/chat/chat_header_rules.h"

#include "support/qt_print.h"

#include <gtest/gtest.h>

namespace velmora::im::chat_header_rules_test {
namespace {

// The id is always 42, matching the id that the subtitle and quote tables pass beside the
// conversation. Leaving out the peer or the online flag models a conversation for which that value
// is not known.
ImConversation conversation(QString type, std::optional<qint64> peer = std::nullopt,
                            std::optional<bool> peerOnline = std::nullopt)
{
    ImConversation made;
    made.id = 42;
    made.type = std::move(type);
    made.peerUserId = peer;
    made.peerOnline = peerOnline;
    return made;
}

// Sets only the sender and the time, the two values by which the peer rule ranks messages.
ImMessage message(qint64 sender, qint64 createdAt)
{
    ImMessage made;
    made.senderId = sender;
    made.createdAt = createdAt;
    return made;
}

// The conversation's own peer id wins when it is positive; the loaded messages are only a
// fallback, and they need a known id of my own to tell the other senders apart.
TEST(ImChatHeaderRulesTest, ThePeerComesFromTheConversationElseFromTheNewestOtherSender)
{
    struct Case
    {
        const char *name;
        std::optional<ImConversation> conversation;
        QList<ImMessage> items;
        std::optional<qint64> me;
        std::optional<qint64> peer;
    };
    // With my id 1, the message at 300 is mine and is passed over. Senders 8 and 9 tie at 200, and
    // the later entry wins, so the peer is 9. The list is deliberately out of time order, so
    // taking the first or last by position alone would not prove the rule.
    const QList<ImMessage> twoOthers{message(7, 100), message(1, 300), message(8, 200), message(9, 200)};
    const Case cases[] = {
        {"exact group", conversation("group", 5), {message(7, 1)}, 1, std::nullopt},
        {"peer id of the conversation", conversation("direct", 5), {message(7, 1)}, 1, 5},
        {"peer id 0 falls back to the page", conversation("direct", 0), {message(1, 1), message(7, 2)}, 1, 7},
        {"unknown conversation, one other sender", std::nullopt, {message(1, 1), message(7, 2), message(7, 3)}, 1, 7},
        // Several: the newest of their messages; on equal times the later one in the page.
        {"several senders", std::nullopt, twoOthers, 1, 9},
        {"only my own messages", std::nullopt, {message(1, 1)}, 1, std::nullopt},
        {"senders below 1 do not count", std::nullopt, {message(0, 5), message(-3, 6)}, 1, std::nullopt},
        {"without my id", std::nullopt, {message(7, 1)}, std::nullopt, std::nullopt},
        {"my id 0", std::nullopt, {message(7, 1)}, 0, std::nullopt},
        // Only the exact type "group" has no peer.
        {"supergroup follows the peer rule", conversation("supergroup"), {message(7, 1)}, 1, 7},
    };
    for (const Case &c : cases)
        EXPECT_EQ(imEffectiveDirectPeerUserId(c.conversation, c.items, c.me), c.peer) << c.name;
}

// The presence table is consulted first, then the conversation's own flag. Without either, the
// text says the state is still syncing, and the optional flag stays empty so that unknown is not
// mistaken for offline.
TEST(ImChatHeaderRulesTest, PresenceSubtitle)
{
    struct Case
    {
        const char *name;
        std::optional<ImConversation> conversation;
        qint64 id;
        QString idText;
        std::optional<qint64> peer;
        QHash<qint64, bool> presence;
        ImChatPresenceSubtitle expected;
    };
    // The conversation's flag is set opposite to the table's in the first two direct cases, which
    // proves which source wins. In the "no entry" case the table holds only user 6 while the peer
    // is 5, so the flag decides. The last case has an online peer, yet id 0 still yields the raw
    // id text.
    const Case cases[] = {
        {"group", conversation("group"), 42, "42", 5, {}, {std::nullopt, "群聊"}},
        {"online from the presence table", conversation("direct", 5, false), 42, "42", 5, {{5, true}}, {true, "IM 在线"}},
        {"offline from the table over the conversation", conversation("direct", 5, true), 42, "42", 5, {{5, false}},
         {false, "IM 离线"}},
        {"no entry: the conversation's flag", conversation("direct", 5, false), 42, "42", 5, {{6, true}},
         {false, "IM 离线"}},
        {"no state at all", conversation("direct", 5), 42, "42", 5, {}, {std::nullopt, "对方 IM 状态同步中…"}},
        {"no conversation, a peer from the page", std::nullopt, 42, "42", 7, {{7, true}}, {true, "IM 在线"}},
        {"known conversation, no peer yet", conversation("supergroup"), 42, "42", std::nullopt, {},
         {std::nullopt, "加载消息后即可显示对方 IM 状态"}},
        {"nothing known", std::nullopt, 42, "42", std::nullopt, {}, {std::nullopt, "ID · 42"}},
        {"an id that is not a number", std::nullopt, 0, "abc", 5, {{5, true}}, {std::nullopt, "ID · abc"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(imChatPresenceSubtitle(c.conversation, c.id, c.idText, c.peer, c.presence), c.expected) << c.name;
}

// A friend's name replaces the passed title only when the conversation is known, is not a group
// and the peer is in the loaded friend list; otherwise the passed title is kept.
TEST(ImChatHeaderRulesTest, TitleIsTheFriendsOnlyForAKnownOneToOneChat)
{
    ImFriend bob;
    bob.id = 5;
    bob.fullName = "Bob Li";
    ImFriend dave;
    dave.id = 6;
    dave.fullName = "Dave Miller";
    // Dave has both names, so the expected title shows that the remark goes before the full name,
    // while Bob without a remark falls back to his full name.
    dave.remark = "Dave · 设计";
    const QList<ImFriend> friends{bob, dave};
    EXPECT_EQ(imChatDisplayTitle(conversation("direct", 5), 5, friends, "聊天"), "Bob Li");
    EXPECT_EQ(imChatDisplayTitle(conversation("direct", 6), 6, friends, "聊天"), "Dave · 设计");
    EXPECT_EQ(imChatDisplayTitle(conversation("direct"), 7, friends, "聊天"), "聊天") << "not a friend";
    EXPECT_EQ(imChatDisplayTitle(conversation("direct", 5), 5, std::nullopt, "聊天"), "聊天") << "friends not loaded";
    EXPECT_EQ(imChatDisplayTitle(std::nullopt, 5, friends, "T"), "T") << "conversation unknown";
    // Here a supergroup counts as a group even though peer 5 is a friend, unlike the peer rule
    // above, where only the exact "group" has no peer.
    EXPECT_EQ(imChatDisplayTitle(conversation("supergroup"), 5, friends, "T"), "T") << "a group by its type";
}

TEST(ImChatHeaderRulesTest, QuoteAuthorLabel)
{
    // The four members lose one naming source after another: display name, then public number,
    // then login id, then the generic word. Blank text counts as missing, and so does public
    // number 0.
    ImGroupMember named{.userId = 7, .displayName = "  陈静 ", .loginId = "carol", .publicUserNo = 3};
    ImGroupMember numbered{.userId = 8, .displayName = " ", .loginId = "dave", .publicUserNo = 7};
    ImGroupMember login{.userId = 9, .displayName = "", .loginId = " erin ", .publicUserNo = 0};
    ImGroupMember nothing{.userId = 10, .displayName = "", .loginId = "", .publicUserNo = 0};
    const QList<ImGroupMember> members{named, numbered, login, nothing};
    const std::optional<ImConversation> group = conversation("group");
    struct Case
    {
        const char *name;
        std::optional<ImConversation> conversation;
        qint64 id;
        qint64 sender;
        std::optional<QList<ImGroupMember>> members;
        QString label;
    };
    // My own id is 1 in every case. User 8 has public number 7, so "ID 7" proves that the public
    // number is shown and not the user id. In a group, an unknown member and an unloaded member
    // list give the same generic label, while sender 0 gets a label of its own.
    const Case cases[] = {
        {"my own", group, 42, 1, members, "我"},
        {"one-to-one", conversation("direct", 5), 42, 5, std::nullopt, "对方"},
        {"no conversation", std::nullopt, 42, 5, members, "对方"},
        {"conversation id 0", group, 0, 7, members, "对方"},
        {"display name, trimmed", group, 42, 7, members, "陈静"},
        {"public number", group, 42, 8, members, "ID 7"},
        {"login id, trimmed", group, 42, 9, members, "erin"},
        {"nothing to name", group, 42, 10, members, "成员"},
        {"not a member", group, 42, 11, members, "成员"},
        {"details not loaded", group, 42, 7, std::nullopt, "成员"},
        {"no sender", group, 42, 0, members, "消息"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(imQuoteAuthorLabel(c.conversation, c.id, 1, c.sender, c.members), c.label) << c.name;
}

// Sending takes precedence over the group hint. The group check here ignores case and outer
// spaces, so " Channel " also gets the hint about @.
TEST(ImChatHeaderRulesTest, ComposerHintAndConversationIdText)
{
    EXPECT_EQ(imChatComposerHint(true, conversation("group")), "正在发送…");
    EXPECT_EQ(imChatComposerHint(false, conversation(" Channel ")), "发消息…（输入 @ 提醒成员）");
    EXPECT_EQ(imChatComposerHint(false, conversation("direct")), "发消息…");
    EXPECT_EQ(imChatComposerHint(false, std::nullopt), "发消息…");

    // The whole text must be an integer: "4x" and "1.5" give 0 rather than a leading 4 or 1. A
    // negative number is passed through, so callers must not take a non-zero result for a valid
    // id.
    const std::pair<QString, qint64> ids[] = {{"42", 42}, {"abc", 0}, {"", 0}, {"4x", 0}, {"-3", -3}, {"1.5", 0}};
    for (const auto &[text, id] : ids)
        EXPECT_EQ(imChatConversationIdFromText(text), id) << text.toStdString();
}

} // namespace
} // namespace velmora::im::chat_header_rules_test
