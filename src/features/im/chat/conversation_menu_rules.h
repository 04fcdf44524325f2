#pragma once

// Rules of a conversation's menu (the header's "更多"): which rows it offers for the route's id and the
// conversation's record, the auto-delete row's subtitle, and the locations of the pages it opens.

#include "features/im/data/im_conversation.h"

#include <QList>
#include <QString>

#include <optional>

namespace velmora::im {

enum class ImConversationMenuRow {
    groupManage,    // "群管理"
    directOnly,     // "单聊", disabled, in place of group management
    mute,           // the "消息免打扰" switch
    messageTtl,     // "消息自动删除"
    deleteFriend,   // "删除好友"
    blockFriend,    // "加入黑名单"
    search,         // "查找聊天内容"
    pin,            // "置顶聊天" or "取消置顶"
    removeFromList, // "删除聊天"
    clearHistory,   // "清空聊天记录"
};

// Only the exact type "group" counts here (the call and mention features also take "supergroup" and
// "channel"): it decides group management, the mute switch and which endpoint sets the auto-delete time.
bool imConversationMenuIsGroup(const std::optional<ImConversation> &record);

// The rows in the menu's order, for the route's id (0 when it is not a number) and the record as the
// screen last found it in the list (none while the list is not loaded or lacks it).
QList<ImConversationMenuRow> imConversationMenuRows(qint64 conversationId, const std::optional<ImConversation> &record);

// "当前：<label> · 超出时间的消息不再显示" with a record, else "设置本会话消息保留时间".
QString imConversationTtlSubtitle(const std::optional<ImConversation> &record);

// "/im/chat/<route id text>/<subpage>?title=<title encoded as a URI component>".
QString imChatSubpageLocation(const QString &conversationIdText, const QString &subpage, const QString &title);

} // namespace velmora::im
