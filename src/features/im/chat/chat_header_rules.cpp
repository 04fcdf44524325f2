/*
 * Pure functions that turn whatever has loaded so far into the header's and composer's texts. Each
 * input may still be absent, so every function has a fallback instead of an error. The peer id
 * found by imEffectiveDirectPeerUserId() is the kind of value the title and presence functions
 * take as their peerUserId, where an absent id or one below 1 means unknown.
 */
#include "features/im/chat/chat_header_rules.h"

namespace velmora::im {

namespace {

// Scans the whole page, so the messages need not be sorted. With my id 7 and sender@time pairs
// 3@10, 7@30, 5@20, 3@20, my own message is skipped and the result is 3, the later of the two at
// time 20.
std::optional<qint64> inferPeerFromMessages(const QList<ImMessage> &items, std::optional<qint64> myUserId)
{
    if (!myUserId || *myUserId <= 0)
        return std::nullopt;
    // The sender of the newest message from someone else; on equal times the later one in the page.
    std::optional<qint64> newestSender;
    qint64 newestAt = 0;
    for (const ImMessage &message : items) {
        if (message.senderId < 1 || message.senderId == *myUserId)
            continue;
        if (!newestSender || message.createdAt >= newestAt) {
            newestSender = message.senderId;
            newestAt = message.createdAt;
        }
    }
    return newestSender;
}

} // namespace

std::optional<qint64> imEffectiveDirectPeerUserId(const std::optional<ImConversation> &conversation,
                                                  const QList<ImMessage> &pageItems, std::optional<qint64> myUserId)
{
    if (conversation && conversation->type == QLatin1String("group"))
        return std::nullopt;
    if (conversation && conversation->peerUserId.value_or(0) >= 1)
        return conversation->peerUserId;
    // Reached also when the conversation itself is not known yet, so a loaded page alone can
    // supply the peer.
    return inferPeerFromMessages(pageItems, myUserId);
}

QString imChatDisplayTitle(const std::optional<ImConversation> &conversation, std::optional<qint64> peerUserId,
                           const std::optional<QList<ImFriend>> &friends, const QString &title)
{
    // Every condition here must hold before peerUserId and friends are dereferenced below.
    if (!conversation || conversation->isGroupConversation() || peerUserId.value_or(0) < 1 || !friends)
        return title;
    for (const ImFriend &friendRecord : *friends) {
        if (friendRecord.id == *peerUserId)
            return friendRecord.displayTitle();
    }
    return title;
}

ImChatPresenceSubtitle imChatPresenceSubtitle(const std::optional<ImConversation> &conversation, qint64 conversationId,
                                              const QString &conversationIdText, std::optional<qint64> peerUserId,
                                              const QHash<qint64, bool> &presence)
{
    if (conversationId >= 1 && conversation && conversation->type == QLatin1String("group"))
        return {std::nullopt, QStringLiteral("群聊")};
    if (conversationId >= 1 && peerUserId.value_or(0) >= 1) {
        std::optional<bool> online;
        // An entry in the presence table wins even when it is false: an entry of false with
        // peerOnline true gives "IM 离线". The conversation's own flag counts only when the table
        // has no entry for the peer.
        if (const auto it = presence.constFind(*peerUserId); it != presence.constEnd())
            online = it.value();
        else if (conversation)
            online = conversation->peerOnline;
        if (!online)
            return {std::nullopt, QStringLiteral("对方 IM 状态同步中…")};
        return {online, *online ? QStringLiteral("IM 在线") : QStringLiteral("IM 离线")};
    }
    if (conversationId >= 1 && conversation)
        return {std::nullopt, QStringLiteral("加载消息后即可显示对方 IM 状态")};
    // Shows the id text as given, either because the id is below 1 or because neither the peer nor
    // the conversation is known: id 0 with text "abc" gives "ID · abc".
    return {std::nullopt, QStringLiteral("ID · ") + conversationIdText};
}

QString imQuoteAuthorLabel(const std::optional<ImConversation> &conversation, qint64 conversationId,
                           std::optional<qint64> myUserId, qint64 senderId,
                           const std::optional<QList<ImGroupMember>> &members)
{
    // Tested before the conversation, so my own quotes are labelled correctly even while it is
    // still absent.
    if (myUserId && senderId >= 1 && senderId == *myUserId)
        return QStringLiteral("我");
    if (!conversation || !conversation->isGroupConversation() || conversationId <= 0)
        return QStringLiteral("对方");
    if (members) {
        for (const ImGroupMember &member : *members) {
            if (member.userId != senderId)
                continue;
            const QString name = member.displayName.trimmed();
            if (!name.isEmpty())
                return name;
            if (member.publicUserNo > 0)
                return QStringLiteral("ID ") + QString::number(member.publicUserNo);
            const QString login = member.loginId.trimmed();
            if (!login.isEmpty())
                return login;
            // The sender was found but has no usable name, so the search ends and the generic
            // label below applies.
            break;
        }
    }
    return senderId < 1 ? QStringLiteral("消息") : QStringLiteral("成员");
}

QString imChatComposerHint(bool sending, const std::optional<ImConversation> &conversation)
{
    if (sending)
        return QStringLiteral("正在发送…");
    if (conversation && conversation->isGroupConversation())
        return QStringLiteral("发消息…（输入 @ 提醒成员）");
    return QStringLiteral("发消息…");
}

qint64 imChatConversationIdFromText(const QString &text)
{
    bool ok = false;
    const qint64 id = text.toLongLong(&ok);
    // A number too large for 64 bits also fails to convert and gives 0. A negative number converts
    // and is returned as it is, so callers have to test for 1 or more.
    return ok ? id : 0;
}

} // namespace velmora::im
