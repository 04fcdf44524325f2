// Which rows a conversation's menu offers, and what its auto-delete row and its pages read.

#include "features/im/chat/conversation_menu_rules.h"
#include "support/qt_print.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace velmora::im::conversation_menu_rules_test {
namespace {

ImConversation conversation(QString type, std::optional<qint64> peer = std::nullopt, bool pinned = false)
{
    ImConversation made;
    made.id = 7;
    made.type = std::move(type);
    made.peerUserId = peer;
    made.pinned = pinned;
    return made;
}

TEST(ImConversationMenuRulesTest, RowsForEachCase)
{
    using R = ImConversationMenuRow;
    struct Case
    {
        const char *name;
        qint64 id;
        std::optional<ImConversation> record;
        QList<R> rows;
    };
    const Case cases[] = {
        {"direct with a peer", 7, conversation(u"direct"_s, 1002),
         {R::directOnly, R::messageTtl, R::deleteFriend, R::blockFriend, R::search, R::pin, R::removeFromList,
          R::clearHistory}},
        {"direct without a peer id", 7, conversation(u"direct"_s),
         {R::directOnly, R::messageTtl, R::search, R::pin, R::removeFromList, R::clearHistory}},
        {"direct with peer 0", 7, conversation(u"direct"_s, 0),
         {R::directOnly, R::messageTtl, R::search, R::pin, R::removeFromList, R::clearHistory}},
        {"group", 7, conversation(u"group"_s),
         {R::groupManage, R::mute, R::messageTtl, R::search, R::pin, R::removeFromList, R::clearHistory}},
        // Only the exact "group" is a group here; the friend rows still need a peer.
        {"supergroup", 7, conversation(u"supergroup"_s),
         {R::directOnly, R::messageTtl, R::search, R::pin, R::removeFromList, R::clearHistory}},
        {"Group in capitals", 7, conversation(u"Group"_s),
         {R::directOnly, R::messageTtl, R::search, R::pin, R::removeFromList, R::clearHistory}},
        {"list not loaded", 7, std::nullopt, {R::directOnly, R::messageTtl, R::search, R::pin, R::removeFromList, R::clearHistory}},
        {"route id not a number", 0, std::nullopt, {R::directOnly, R::search}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(imConversationMenuRows(c.id, c.record), c.rows);
    }
    EXPECT_FALSE(imConversationMenuIsGroup(conversation(u"channel"_s)));
    EXPECT_TRUE(imConversationMenuIsGroup(conversation(u"group"_s)));
}

TEST(ImConversationMenuRulesTest, AutoDeleteSubtitleAndPageLocations)
{
    EXPECT_EQ(imConversationTtlSubtitle(std::nullopt), u"设置本会话消息保留时间"_s);
    ImConversation record = conversation(u"direct"_s);
    EXPECT_EQ(imConversationTtlSubtitle(record), u"当前：永久保留 · 超出时间的消息不再显示"_s);
    record.messageTtlSeconds = 604800;
    EXPECT_EQ(imConversationTtlSubtitle(record), u"当前：7 天 · 超出时间的消息不再显示"_s);
    // A time no preset has is named by its real length, never as kept for ever.
    record.messageTtlSeconds = 7200;
    EXPECT_EQ(imConversationTtlSubtitle(record), u"当前：2 小时 · 超出时间的消息不再显示"_s);

    EXPECT_EQ(imChatSubpageLocation(u"103"_s, u"search"_s, u"产品 讨论+组"_s),
              u"/im/chat/103/search?title=%E4%BA%A7%E5%93%81%20%E8%AE%A8%E8%AE%BA%2B%E7%BB%84"_s);
    EXPECT_EQ(imChatSubpageLocation(u"abc"_s, u"group-manage"_s, u"a&b"_s), u"/im/chat/abc/group-manage?title=a%26b"_s);
}

} // namespace
} // namespace velmora::im::conversation_menu_rules_test
