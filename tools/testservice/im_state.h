#pragma once

#include "http_wire.h"
#include "im_event.h"
#include "im_store.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace velmora::testservice {

class ServiceState;

struct ImOutgoingMessage
{
    qint64 conversationId = 0;
    QString clientMsgId;
    QString content;
    QString contentType;
    qint64 replyToMessageId = 0;
    QList<qint64> mentionedUserIds;
    bool mentionAll = false;
};

struct ImMessageSearch
{
    qint64 conversationId = 0;
    QString query;
    QString contentType;
    qint64 beforeId = 0;
    int limit = 20;
};

// The values of a group change; only those given are changed.
struct ImGroupPatch
{
    std::optional<QString> name;
    std::optional<QString> announcement;
    std::optional<bool> muteAll;
    std::optional<bool> allowMemberInvite;
    std::optional<bool> allowViewMemberContact;
    std::optional<QString> avatarUrl;
    std::optional<QString> albumCoverUrl;
    std::optional<qint64> messageTtlSeconds;
};

struct ImCallSignal
{
    qint64 conversationId = 0;
    QString callId;
    QString kind;
    QJsonObject payload;
    qint64 targetUserId = 0;
};

// The messaging side of the service: every call as the signed-in `viewer` makes it, with the rights
// checked and the answer as the service sends it. Every change is also described as an ImEvent to
// the sink, for the event socket. Refusals are {"message", "code"} bodies: 403 for a missing right,
// 404 for what the viewer cannot see, 409 for a state that does not allow the change, 422 for a bad
// value.
class ImState
{
public:
    explicit ImState(ServiceState &accounts);

    // Back to the seeded workspace.
    void reset();
    void setEventSink(ImEventSink sink) { m_sink = std::move(sink); }
    // Whether a user has an open event socket; conversation rows report it as "peer_online". Unset,
    // nobody is online.
    void setPresence(std::function<bool(qint64 userId)> isOnline) { m_isOnline = std::move(isOnline); }
    // Issues the SFU token of a user in a room ("<conversation id>:<call id>"); none: the SFU is unavailable.
    using SfuTokenIssuer = std::function<std::optional<QString>(qint64 userId, const QString &room)>;
    void setSfuTokenIssuer(SfuTokenIssuer issuer) { m_sfuTokens = std::move(issuer); }
    ImStore &store() { return m_store; }
    // Who hears when the user comes online or goes offline: their friends and the active members of
    // every conversation they are an active member of.
    QList<qint64> presenceWatchers(qint64 userId) const;

    // Conversations and messages (im_state_conversations.cpp).
    HttpReply listConversations(qint64 viewer) const;
    HttpReply openDirect(qint64 viewer, qint64 peerUserId);
    HttpReply markRead(qint64 viewer, qint64 conversationId);
    HttpReply clearHistory(qint64 viewer, qint64 conversationId);
    HttpReply hideFromList(qint64 viewer, qint64 conversationId);
    HttpReply setPinned(qint64 viewer, qint64 conversationId, bool pinned);
    HttpReply setMessageTtl(qint64 viewer, qint64 conversationId, qint64 seconds);
    // The latest page, or the window around `anchorMessageId` when it is above 0.
    HttpReply listMessages(qint64 viewer, qint64 conversationId, qint64 anchorMessageId, int windowBefore,
                           int windowAfter) const;
    HttpReply sendMessage(qint64 viewer, const ImOutgoingMessage &message);
    HttpReply searchMessages(qint64 viewer, const ImMessageSearch &search) const;
    // Control: `count` (1 to 1,000,000) messages of an active member stored at once, without events;
    // "%1" in the content becomes each message's number, from 1. Answers {"first_id", "last_id"}.
    HttpReply appendBulk(qint64 senderId, qint64 conversationId, int count, const QString &content,
                         const QString &contentType);
    HttpReply forwardMessages(qint64 viewer, qint64 fromConversationId, qint64 toConversationId,
                              const QList<qint64> &messageIds);
    HttpReply recallMessage(qint64 viewer, qint64 messageId);
    // `origin` is "http://host:port" of the request, for the SFU signalling URL.
    HttpReply sfuSession(qint64 viewer, qint64 conversationId, const QString &callId, const QString &origin) const;
    HttpReply postCallSignal(qint64 viewer, const ImCallSignal &signal);

    // Friends, requests and blocks (im_state_friends.cpp).
    HttpReply listFriends(qint64 viewer) const;
    HttpReply getFriend(qint64 viewer, qint64 userId) const;
    HttpReply setFriendRemark(qint64 viewer, qint64 userId, const QString &remark);
    HttpReply deleteFriend(qint64 viewer, qint64 userId);
    HttpReply block(qint64 viewer, qint64 userId);
    HttpReply unblock(qint64 viewer, qint64 userId);
    HttpReply listBlocked(qint64 viewer) const;
    HttpReply sendFriendRequest(qint64 viewer, const QString &remark, const QString &targetLoginId,
                                qint64 targetPublicUserNo);
    HttpReply listFriendRequests(qint64 viewer) const;
    HttpReply listSentFriendRequests(qint64 viewer) const;
    HttpReply answerFriendRequest(qint64 viewer, qint64 requestId, bool accept);

    // Groups (im_state_groups.cpp).
    HttpReply createGroup(qint64 viewer, const QString &name, const QList<qint64> &memberIds);
    HttpReply groupDetail(qint64 viewer, qint64 conversationId) const;
    HttpReply patchGroup(qint64 viewer, qint64 conversationId, const ImGroupPatch &patch);
    HttpReply joinByInvite(qint64 viewer, qint64 conversationId, qint64 inviterUserId);
    HttpReply leaveGroup(qint64 viewer, qint64 conversationId);
    HttpReply dissolveGroup(qint64 viewer, qint64 conversationId);
    HttpReply transferOwner(qint64 viewer, qint64 conversationId, qint64 newOwnerUserId);
    HttpReply addMembers(qint64 viewer, qint64 conversationId, const QList<qint64> &memberIds);
    HttpReply removeMember(qint64 viewer, qint64 conversationId, qint64 userId);
    HttpReply setMemberMuted(qint64 viewer, qint64 conversationId, qint64 userId, bool muted);
    HttpReply setMemberRole(qint64 viewer, qint64 conversationId, qint64 userId, const QString &role);

private:
    qint64 now() const;
    void emitEvent(const QString &name, const QJsonObject &data, const QList<qint64> &recipients);
    // The conversation when the viewer is an active member; else none and the refusal to answer.
    ImConversationRecord *memberConversation(qint64 viewer, qint64 conversationId, HttpReply *refusal);
    const ImConversationRecord *memberConversation(qint64 viewer, qint64 conversationId, HttpReply *refusal) const;
    ImConversationRecord *memberGroup(qint64 viewer, qint64 conversationId, HttpReply *refusal);
    // Why the viewer may not post in the conversation now; none when they may.
    std::optional<HttpReply> sendRefusal(const ImConversationRecord &conversation, qint64 viewer) const;
    // Stores a message and tells the members; the new message unhides the conversation for everyone.
    const ImStoredMessage &post(ImConversationRecord &conversation, ImStoredMessage message);
    // A notice of the group's life ("X 加入群聊") as a group_event message.
    void postGroupEvent(ImConversationRecord &conversation, qint64 actorId, const QJsonObject &event);
    QJsonObject memberJson(const User &user) const;
    QString displayName(qint64 userId) const;
    void groupUpdated(const ImConversationRecord &conversation, const QList<qint64> &alsoTell = {});

    ServiceState &m_accounts;
    ImStore m_store;
    ImEventSink m_sink;
    std::function<bool(qint64 userId)> m_isOnline;
    SfuTokenIssuer m_sfuTokens;
};

HttpReply imForbidden(const QString &message);
HttpReply imNotFound(const QString &message);
HttpReply imConflict(const QString &message);
HttpReply imInvalid(const QString &message);

} // namespace velmora::testservice
