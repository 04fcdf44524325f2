/*
 * Turns conversations and friends into the texts, order and links that the chat screens draw,
 * without widgets or stored state. imWorkspaceChatSections splits and sorts the list, then builds
 * each row through imWorkspaceChatRowModel, which uses the avatar helpers further down. The badge,
 * time and location functions stand alone and can be called in any order.
 */
#include "features/im/workspace/im_workspace_chat_rules.h"

#include "features/im/application/im_conversations_notifier.h"
#include "features/im/content/media_url.h"
#include "features/im/content/text_cuts.h"
#include "features/im/invite/im_invite_links.h"

#include <QDateTime>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace velmora::im {

ImWorkspaceChatRowModel imWorkspaceChatRowModel(const ImConversation &conversation, const QList<ImFriend> &friends)
{
    ImWorkspaceChatRowModel row;
    row.conversation = conversation;
    row.isGroup = conversation.isGroupConversation();
    // The friends are consulted only for one-to-one chats; a group keeps its own title, even an
    // empty one.
    row.title = row.isGroup ? conversation.title : imConversationDisplayTitle(conversation, friends);
    row.avatarUrl = imResolvedConversationAvatarUrl(conversation.avatarUrl);
    // Has to follow the title, since the letter is cut from it.
    row.avatarLetter = imAvatarLetter(row.title, row.isGroup ? u"群"_s : u"聊"_s);
    row.preview = conversation.lastMessage.isEmpty() ? u"暂无消息"_s : conversation.lastMessage;
    row.unreadCount = conversation.unreadCount;
    // An unknown online state counts as offline, and a group is never marked online.
    row.peerOnline = !row.isGroup && conversation.peerOnline.value_or(false);
    return row;
}

ImWorkspaceChatSections imWorkspaceChatSections(const QList<ImConversation> &conversations,
                                                const QList<ImFriend> &friends)
{
    QList<ImConversation> direct;
    QList<ImConversation> groups;
    for (const ImConversation &conversation : conversations)
        (conversation.isGroupConversation() ? groups : direct).append(conversation);
    const auto byPinThenRecency = [](const ImConversation &a, const ImConversation &b) {
        return ImConversationsNotifier::comparePinnedThenRecency(a, b) < 0;
    };
    // A stable sort, so conversations that compare equal keep the order they came in.
    std::stable_sort(direct.begin(), direct.end(), byPinThenRecency);
    std::stable_sort(groups.begin(), groups.end(), byPinThenRecency);

    ImWorkspaceChatSections sections;
    sections.direct.reserve(direct.size());
    sections.groups.reserve(groups.size());
    for (const ImConversation &conversation : direct)
        sections.direct.append(imWorkspaceChatRowModel(conversation, friends));
    for (const ImConversation &conversation : groups)
        sections.groups.append(imWorkspaceChatRowModel(conversation, friends));
    return sections;
}

QString imUnreadBadgeLabel(qint64 count)
{
    if (count <= 0)
        return QString();
    return count > 99 ? u"99+"_s : QString::number(count);
}

QString imWorkspaceSimpleTime(qint64 epochSeconds)
{
    if (epochSeconds <= 0)
        return QString();
    return QDateTime::fromSecsSinceEpoch(epochSeconds).toLocalTime().toString(u"HH:mm"_s);
}

QString imResolvedConversationAvatarUrl(const QString &avatarUrl)
{
    const QString trimmed = avatarUrl.trimmed();
    return trimmed.isEmpty() ? QString() : imResolveMediaUrl(trimmed);
}

QString imAvatarLetter(const QString &title, const QString &fallback)
{
    // A title of spaces is not empty here, so a caller that wants the fallback for it trims first.
    return title.isEmpty() ? fallback : imFirstCharacter(title);
}

QString imChatLocation(const QString &conversationId, const QString &title)
{
    // Encoding keeps a character such as & or # from ending the query value: id 7 with the title
    // "A&B" gives /im/chat/7?title=A%26B. The id is inserted as it is.
    return u"/im/chat/"_s + conversationId + u"?title="_s + imEncodeUriComponent(title);
}

QString imChatLocation(qint64 conversationId, const QString &title)
{
    return imChatLocation(QString::number(conversationId), title);
}

QString imChatSearchLocation(qint64 conversationId, const QString &title)
{
    return u"/im/chat/"_s + QString::number(conversationId) + u"/search?title="_s + imEncodeUriComponent(title);
}

} // namespace velmora::im
