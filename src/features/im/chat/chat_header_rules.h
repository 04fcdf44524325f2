#pragma once

// What the conversation screen's header and composer say, worked out from the conversation, the
// loaded page and the presence table: the peer of a one-to-one chat, the title, the presence line,
// the author of a quoted message and the composer's hint.

#include "features/im/data/im_conversation.h"
#include "features/im/data/im_friend.h"
#include "features/im/data/im_group_member.h"
#include "features/im/data/im_message.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace velmora::im {

// The other user of a chat: none for the exact type "group"; else the conversation's peer id when it
// is 1 or more; else the one other sender of the loaded page (with several, the sender of the newest
// of their messages, the later one in the page on equal times). Without my id, none.
std::optional<qint64> imEffectiveDirectPeerUserId(const std::optional<ImConversation> &conversation,
                                                  const QList<ImMessage> &pageItems, std::optional<qint64> myUserId);

// The friend's display title for a known one-to-one chat whose peer is a friend; else `title`.
QString imChatDisplayTitle(const std::optional<ImConversation> &conversation, std::optional<qint64> peerUserId,
                           const std::optional<QList<ImFriend>> &friends, const QString &title);

// The line under the title: an online flag (none: no dot) and its text.
struct ImChatPresenceSubtitle
{
    std::optional<bool> online;
    QString text;

    friend bool operator==(const ImChatPresenceSubtitle &, const ImChatPresenceSubtitle &) = default;
};

ImChatPresenceSubtitle imChatPresenceSubtitle(const std::optional<ImConversation> &conversation, qint64 conversationId,
                                              const QString &conversationIdText, std::optional<qint64> peerUserId,
                                              const QHash<qint64, bool> &presence);

// The author of a quoted message: "我" for my own; "对方" outside groups; in a group the member's
// trimmed display name, else "ID <public number>", else the trimmed login id; else "成员" ("消息" for a
// sender id below 1). `members` is none while the group's details have not loaded.
QString imQuoteAuthorLabel(const std::optional<ImConversation> &conversation, qint64 conversationId,
                           std::optional<qint64> myUserId, qint64 senderId,
                           const std::optional<QList<ImGroupMember>> &members);

// "正在发送…" while a text is being sent; the mention hint in a known group; else "发消息…".
QString imChatComposerHint(bool sending, const std::optional<ImConversation> &conversation);

// A route's conversation id text as a number: 0 when it is not a decimal integer.
qint64 imChatConversationIdFromText(const QString &text);

} // namespace velmora::im
