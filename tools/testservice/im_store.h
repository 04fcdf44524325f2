#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <map>
#include <optional>

namespace velmora::testservice {

class ServiceState;
struct User;

// One stored message. A recalled message keeps its id and place but becomes kind "recall".
struct ImStoredMessage
{
    qint64 id = 0;
    qint64 conversationId = 0;
    qint64 senderId = 0;
    QString clientMsgId;
    QString content;
    QString contentType;
    qint64 createdAt = 0;
    QList<qint64> mentionedUserIds;
    bool mentionAll = false;
    qint64 replyToMessageId = 0;

    QJsonObject toJson() const;
};

// What one user has done to one conversation, for that user alone.
struct ImUserMarks
{
    qint64 readThrough = 0; // the newest message id the user has read
    qint64 clearedThrough = 0; // messages up to this id are gone from the user's history
    std::optional<qint64> hiddenThrough; // hidden from the user's list until a newer message arrives
    bool pinned = false;
    qint64 pinnedAt = 0;
};

struct ImMember
{
    qint64 userId = 0;
    QString role; // "owner", "admin" or "member"
    bool muted = false;
    bool active = true;
    qint64 joinedAt = 0;
};

struct ImConversationRecord
{
    qint64 id = 0;
    QString type; // "direct" or "group"
    qint64 createdAt = 0;
    qint64 messageTtlSeconds = 0;
    QList<ImMember> members; // a direct conversation has its two users
    QList<ImStoredMessage> messages; // ascending ids
    QHash<qint64, ImUserMarks> marks;

    // Groups only.
    QString name;
    QString groupNo;
    qint64 ownerUserId = 0;
    QString announcement;
    qint64 announcementUpdatedAt = 0;
    bool muteAll = false;
    bool allowMemberInvite = true;
    bool allowViewMemberContact = true;
    QString avatarUrl;
    QString albumCoverUrl;
    bool dissolved = false;

    bool isGroup() const { return type == QLatin1String("group"); }
    ImMember *member(qint64 userId);
    const ImMember *member(qint64 userId) const;
    bool isActiveMember(qint64 userId) const;
    QList<qint64> activeMemberIds() const;
    qint64 lastMessageId() const { return messages.isEmpty() ? 0 : messages.constLast().id; }
    // The other user of a direct conversation.
    qint64 peerOf(qint64 userId) const;
};

struct ImFriendRequestRecord
{
    qint64 id = 0;
    qint64 fromUserId = 0;
    qint64 toUserId = 0;
    QString remark;
    qint64 createdAt = 0;
    QString status; // "pending", "accepted" or "rejected"
};

// The messaging side's data and the rules that only read it (who sees which message, what a list row
// shows). No rights are checked here: ImState does that before it changes anything.
struct ImStore
{
    std::map<qint64, ImConversationRecord> conversations;
    QHash<qint64, QHash<qint64, QString>> friends; // user -> friend -> the user's remark for the friend
    QHash<qint64, QHash<qint64, qint64>> blocks; // blocker -> blocked -> when
    QList<ImFriendRequestRecord> friendRequests;
    qint64 nextConversationId = 0;
    qint64 nextMessageId = 0;
    qint64 nextRequestId = 0;
    qint64 nextGroupNo = 0;

    void clear();

    ImConversationRecord *conversation(qint64 id);
    const ImConversationRecord *conversation(qint64 id) const;
    ImConversationRecord *directBetween(qint64 a, qint64 b);
    ImConversationRecord &newDirect(qint64 a, qint64 b, qint64 now);
    ImConversationRecord &newGroup(qint64 ownerId, const QString &name, const QList<qint64> &memberIds, qint64 now);
    ImStoredMessage &append(ImConversationRecord &conversation, qint64 senderId, const QString &contentType,
                            const QString &content, qint64 createdAt);

    bool areFriends(qint64 a, qint64 b) const { return friends.value(a).contains(b); }
    void makeFriends(qint64 a, qint64 b);
    bool hasBlocked(qint64 blocker, qint64 blocked) const { return blocks.value(blocker).contains(blocked); }

    // Whether `viewer` still sees the message: not cleared from the viewer's history, not past the
    // conversation's time-to-live.
    bool visibleTo(const ImConversationRecord &conversation, const ImStoredMessage &message, qint64 viewer,
                   qint64 now) const;
    QList<const ImStoredMessage *> visibleMessages(const ImConversationRecord &conversation, qint64 viewer,
                                                   qint64 now) const;
    // The conversation as a row of the viewer's list; a direct row says whether its peer is online.
    QJsonObject conversationRow(const ImConversationRecord &conversation, qint64 viewer, const ServiceState &accounts,
                                qint64 now, bool peerOnline = false) const;
};

// The user as the friend lists show them, with the viewer's remark.
QJsonObject imUserJson(const User &user, const QString &remark = {});
// The one-line preview of a message in the conversation list.
QString imMessagePreview(const ImStoredMessage &message);

} // namespace velmora::testservice
