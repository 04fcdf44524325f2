#pragma once

#include "features/im/data/im_action_results.h"
#include "features/im/data/im_blocked_user.h"
#include "features/im/data/im_conversation.h"
#include "features/im/data/im_friend.h"
#include "features/im/data/im_friend_requests.h"
#include "features/im/data/im_group_detail.h"
#include "features/im/data/im_messages_page.h"
#include "features/im/data/im_repository_errors.h"
#include "core/webrtc/im_sfu_session.h"

#include "core/json/ordered_json.h"
#include "core/network/api_client.h"
#include "core/state/providers.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace velmora::im {

// A file to send as an attachment: where it lies and the name it is sent under.
struct ImUploadFile
{
    QString path;
    QString name;
};

// The values of a group change; only those given are sent.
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

    bool isEmpty() const
    {
        return !name && !announcement && !muteAll && !allowMemberInvite && !allowViewMemberContact && !avatarUrl
               && !albumCoverUrl && !messageTtlSeconds;
    }
};

// The client of the service's messaging API: conversations, messages, attachments, call signalling,
// friends, friend requests, blocks and groups. Stateless: every operation is at most one request over
// the shared HTTP client, which adds the token, the time-outs and the request failures.
//
// Failures: network::HttpRequestError of the request (never caught, except a 503 of
// getImCallSfuSession); json::JsonReadError when a field has the wrong type; ImArgumentError,
// ImStateError and ImFormatError as each operation says. Lists and optional records read a body of the
// wrong shape as an empty answer. Operations that give nothing complete once the service says success.
class ImRepository
{
public:
    explicit ImRepository(std::shared_ptr<network::HttpClient> client);

    // Conversations and messages.
    QCoro::Task<QList<ImConversation>> listConversations() const;
    // The latest page, or 30 messages on either side of an anchor above 0.
    QCoro::Task<ImMessagesPage> listMessages(qint64 conversationId, std::optional<qint64> anchorMessageId = {}) const;
    // Completes with the conversation the service stored the message in: the answer's
    // "conversation_id" when it is a number, else `conversationId`.
    QCoro::Task<qint64> sendMessage(qint64 conversationId, QString clientMsgId, QString content, QString contentType,
                                    std::optional<qint64> replyToMessageId = {}, QList<qint64> mentionedUserIds = {},
                                    bool mentionAll = false) const;
    // 20 per page, continued by `beforeId`; without a query or a kind, the empty result and no request.
    QCoro::Task<ImSearchMessagesResult> searchMessages(qint64 conversationId, std::optional<QString> query = {},
                                                       std::optional<qint64> beforeId = {},
                                                       std::optional<QString> contentType = {}) const;
    QCoro::Task<> forwardMessages(qint64 fromConversationId, QList<qint64> messageIds, qint64 toConversationId) const;
    QCoro::Task<> recallMessage(qint64 messageId) const;
    QCoro::Task<> markConversationRead(qint64 conversationId) const;
    QCoro::Task<> clearConversationHistory(qint64 conversationId) const;
    QCoro::Task<> hideConversationFromList(qint64 conversationId) const;
    QCoro::Task<> setConversationPinned(qint64 conversationId, bool pinned) const;
    QCoro::Task<> patchConversationMessageTtl(qint64 conversationId, qint64 seconds) const;
    // ImStateError "invalid open-direct response" when the answer is not an object.
    QCoro::Task<ImOpenDirectConversationResult> openOrCreateDirectConversation(qint64 peerUserId) const;
    // Streams the file as the form's one part "file". The name is cleaned of control characters and
    // trimmed ("upload.jpg" when nothing is left). A file over kMaxAttachmentBytes fails at once with
    // ImArgumentError; an answer without a url with ImFormatError "Invalid /im/attachments response".
    QCoro::Task<ImAttachmentUploadResult> uploadImAttachment(ImUploadFile file) const;
    static constexpr qint64 kMaxAttachmentBytes = 20 * 1024 * 1024;

    // Calls. The session is none when the service answers 503, a non-object, or no URL or token.
    QCoro::Task<std::optional<webrtc::ImSfuSession>> getImCallSfuSession(qint64 conversationId, QString callId) const;
    QCoro::Task<> postCallSignal(qint64 conversationId, QString callId, QString kind, json::OrderedJsonObject payload,
                                 std::optional<qint64> targetUserId = {}) const;

    // Friends and friend requests.
    QCoro::Task<QList<ImFriend>> listFriends() const;
    // ImStateError "invalid friend response" when the answer is not an object.
    QCoro::Task<ImFriend> getFriend(qint64 userId) const;
    QCoro::Task<> patchFriendRemark(qint64 userId, QString remark) const;
    QCoro::Task<> deleteFriend(qint64 userId) const;
    QCoro::Task<> blockFriend(qint64 userId) const;
    QCoro::Task<> unblockFriend(qint64 userId) const;
    QCoro::Task<QList<ImBlockedUser>> listBlockedFriends() const;
    // ImArgumentError "targetLoginId or targetPublicUserNo required", before any request, without a target.
    QCoro::Task<> sendFriendRequest(QString remark, QString targetLoginId = {}, qint64 targetPublicUserNo = 0) const;
    QCoro::Task<QList<ImFriendRequestItem>> listFriendRequests() const;
    QCoro::Task<QList<ImSentFriendRequestItem>> listMySentFriendRequests() const;
    QCoro::Task<> acceptFriendRequest(qint64 requestId) const;
    QCoro::Task<> rejectFriendRequest(qint64 requestId) const;

    // Whether a typed friend target is a public user number: a whole integer (decimal with an optional
    // sign, or 0x hexadecimal) within 64 bits and above 999999999.
    static bool inputLooksLikePublicUserNo(const QString &text);
    // That number, none when the text is not one.
    static std::optional<qint64> parsePublicUserNo(const QString &text);

    // Groups (a group is named by its conversation id).
    // ImFormatError "Invalid create group response" when the answer is not an object.
    QCoro::Task<ImCreateGroupResult> createGroup(QList<qint64> memberIds, QString name) const;
    // None without a request for an id not above 0, and for an answer that is not an object.
    QCoro::Task<std::optional<ImGroupDetail>> getGroupDetail(qint64 conversationId) const;
    // No request when the patch is empty.
    QCoro::Task<> patchGroup(qint64 conversationId, ImGroupPatch patch) const;
    QCoro::Task<> updateGroupAnnouncement(qint64 conversationId, QString announcement) const;
    QCoro::Task<> joinGroupByInviteLink(qint64 conversationId, qint64 inviterUserId) const;
    QCoro::Task<> leaveGroup(qint64 conversationId) const;
    QCoro::Task<> dissolveGroup(qint64 conversationId) const;
    QCoro::Task<> transferGroupOwner(qint64 conversationId, qint64 newOwnerUserId) const;
    QCoro::Task<> addGroupMembers(qint64 conversationId, QList<qint64> memberIds) const;
    QCoro::Task<> removeGroupMember(qint64 conversationId, qint64 userId) const;
    QCoro::Task<> setGroupMemberMuted(qint64 conversationId, qint64 userId, bool muted) const;
    QCoro::Task<> setGroupMemberRole(qint64 conversationId, qint64 userId, QString role) const;

    const std::shared_ptr<network::HttpClient> &client() const { return m_client; }
    bool operator==(const ImRepository &) const = default;

private:
    std::shared_ptr<network::HttpClient> m_client;
};

// Rebuilt with the HTTP client (after a proxy change, for example).
extern const state::Provider<ImRepository> imRepositoryProvider;

} // namespace velmora::im
