#pragma once

// What the chats tab shows for the conversation list, without widgets: the two sections, their order
// and each row's texts.

#include "features/im/data/im_conversation.h"
#include "features/im/data/im_friend.h"

#include <QList>
#include <QString>

namespace velmora::im {

// One conversation row as drawn. The time label is made by the row when it is shown
// (imWorkspaceSimpleTime of the last message time): formatting local times for every conversation on
// each change of the list would cost more than the rest of the list together.
struct ImWorkspaceChatRowModel
{
    ImConversation conversation;
    bool isGroup = false;
    QString avatarUrl;    // absolute http(s) URL, or empty for the placeholder
    QString avatarLetter; // the placeholder's letter (one-to-one rows)
    QString title;        // also the chat screen's title until it has its own
    QString preview;
    qint64 unreadCount = 0;
    bool peerOnline = false; // one-to-one rows only

    bool operator==(const ImWorkspaceChatRowModel &) const = default;
};

struct ImWorkspaceChatSections
{
    QList<ImWorkspaceChatRowModel> direct;
    QList<ImWorkspaceChatRowModel> groups;
};

// Splits the list into one-to-one and group conversations, each ordered pinned first (newest pin
// first) and then by the newest message, whatever order the list came in.
ImWorkspaceChatSections imWorkspaceChatSections(const QList<ImConversation> &conversations,
                                                const QList<ImFriend> &friends);

ImWorkspaceChatRowModel imWorkspaceChatRowModel(const ImConversation &conversation, const QList<ImFriend> &friends);

// The unread badge: empty below 1, the count up to 99, "99+" from 100.
QString imUnreadBadgeLabel(qint64 count);

// "HH:mm" of the local time of an epoch second; empty for 0 or less. Never a date.
QString imWorkspaceSimpleTime(qint64 epochSeconds);

// The avatar as a URL to fetch: the trimmed value resolved against the service; empty for none (or for a
// scheme other than http and https).
QString imResolvedConversationAvatarUrl(const QString &avatarUrl);

// The first character of a title as the user sees it (an emoji with its modifiers, a letter with its
// accents), or `fallback` for an empty title.
QString imAvatarLetter(const QString &title, const QString &fallback);

// "/im/chat/<id>?title=<title encoded as a URI component>".
QString imChatLocation(qint64 conversationId, const QString &title);
QString imChatLocation(const QString &conversationId, const QString &title);
// "/im/chat/<id>/search?title=<encoded title>".
QString imChatSearchLocation(qint64 conversationId, const QString &title);

} // namespace velmora::im
