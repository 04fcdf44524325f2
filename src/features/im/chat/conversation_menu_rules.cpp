/*
 * Decides what a conversation's menu shows and where its entries lead, from the route's id and a
 * record that may be missing. The id and the record are judged separately, so the menu still has
 * rows when either is absent.
 */
#include "features/im/chat/conversation_menu_rules.h"

#include "features/im/content/message_ttl.h"
#include "features/im/invite/im_invite_links.h"

namespace velmora::im {

bool imConversationMenuIsGroup(const std::optional<ImConversation> &record)
{
    return record && record->type == QLatin1String("group");
}

QList<ImConversationMenuRow> imConversationMenuRows(qint64 conversationId, const std::optional<ImConversation> &record)
{
    using Row = ImConversationMenuRow;
    const bool group = imConversationMenuIsGroup(record);
    const bool known = conversationId > 0;
    QList<Row> rows{group ? Row::groupManage : Row::directOnly};
    if (group && known)
        rows.append(Row::mute);
    if (known)
        rows.append(Row::messageTtl);
    // Needs a record with a peer, not a known id. A direct chat with id 5 and peer 9 gets
    // directOnly, messageTtl, deleteFriend, blockFriend, search, pin, removeFromList and
    // clearHistory; id 0 without a record gets just directOnly and search.
    if (!group && record && record->peerUserId.value_or(0) > 0)
        rows.append({Row::deleteFriend, Row::blockFriend});
    rows.append(Row::search);
    if (known)
        rows.append({Row::pin, Row::removeFromList, Row::clearHistory});
    return rows;
}

QString imConversationTtlSubtitle(const std::optional<ImConversation> &record)
{
    if (!record)
        return QStringLiteral("设置本会话消息保留时间");
    return QStringLiteral("当前：") + imMessageTtlLabel(record->messageTtlSeconds) + QStringLiteral(" · 超出时间的消息不再显示");
}

QString imChatSubpageLocation(const QString &conversationIdText, const QString &subpage, const QString &title)
{
    // Only the title is encoded; the id text and the subpage go into the path as given.
    return QStringLiteral("/im/chat/") + conversationIdText + QLatin1Char('/') + subpage + QStringLiteral("?title=")
           + imEncodeUriComponent(title);
}

} // namespace velmora::im
