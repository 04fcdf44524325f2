/*
 * Builds request paths by writing ids into fixed templates. Each function is a pure one-step
 * substitution with no shared state, so they can be called in any order and from any thread. The
 * result is only the path, leading slash included: the HTTP method, the query and the body are
 * left to the caller. Ids become plain digits through QString::number, which ignores the locale,
 * so 1234567 gets no group separators.
 */
#include "core/network/api_paths.h"

namespace velmora::network::ApiPaths {

// Conversation 42 gives "/im/conversations/42/clear-history"; the other functions that take only a
// conversation id differ just in what follows it.
QString imConversationClearHistory(qint64 conversationId)
{
    return QStringLiteral("/im/conversations/%1/clear-history").arg(QString::number(conversationId));
}

// The group's own path, and the prefix of the other group paths. Changing it here does not change
// them, since each template is written out in full.
QString imConversationGroup(qint64 conversationId)
{
    return QStringLiteral("/im/conversations/%1/group").arg(QString::number(conversationId));
}

QString imConversationGroupDissolve(qint64 conversationId)
{
    return QStringLiteral("/im/conversations/%1/group/dissolve").arg(QString::number(conversationId));
}

QString imConversationGroupJoinInvite(qint64 conversationId)
{
    return QStringLiteral("/im/conversations/%1/group/join-invite").arg(QString::number(conversationId));
}

QString imConversationGroupLeave(qint64 conversationId)
{
    return QStringLiteral("/im/conversations/%1/group/leave").arg(QString::number(conversationId));
}

QString imConversationGroupMembers(qint64 conversationId)
{
    return QStringLiteral("/im/conversations/%1/group/members").arg(QString::number(conversationId));
}

// The conversation comes first, then the user: 12 and 7 give
// "/im/conversations/12/group/members/7". Both are qint64, so the compiler accepts them swapped
// and the path would name the wrong conversation and member.
QString imConversationGroupMember(qint64 conversationId, qint64 userId)
{
    return QStringLiteral("/im/conversations/%1/group/members/%2").arg(QString::number(conversationId), QString::number(userId));
}

QString imConversationGroupMemberMute(qint64 conversationId, qint64 userId)
{
    return QStringLiteral("/im/conversations/%1/group/members/%2/mute").arg(QString::number(conversationId), QString::number(userId));
}

QString imConversationGroupTransferOwner(qint64 conversationId)
{
    return QStringLiteral("/im/conversations/%1/group/transfer-owner").arg(QString::number(conversationId));
}

QString imConversationHideFromList(qint64 conversationId)
{
    return QStringLiteral("/im/conversations/%1/hide-from-list").arg(QString::number(conversationId));
}

QString imConversationMessageTtl(qint64 conversationId)
{
    return QStringLiteral("/im/conversations/%1/message-ttl").arg(QString::number(conversationId));
}

QString imConversationPin(qint64 conversationId)
{
    return QStringLiteral("/im/conversations/%1/pin").arg(QString::number(conversationId));
}

QString imConversationRead(qint64 conversationId)
{
    return QStringLiteral("/im/conversations/%1/read").arg(QString::number(conversationId));
}

// Keyed by the friend's user id, not by a conversation id; both are qint64, so a mix-up still
// compiles.
QString imFriendByUserId(qint64 userId)
{
    return QStringLiteral("/im/friends/%1").arg(QString::number(userId));
}

QString imFriendBlock(qint64 userId)
{
    return QStringLiteral("/im/friends/%1/block").arg(QString::number(userId));
}

QString imFriendRemark(qint64 userId)
{
    return QStringLiteral("/im/friends/%1/remark").arg(QString::number(userId));
}

// Takes the id of the request, not of a user. The literal "request" segment keeps it apart from
// the paths that start like imFriendByUserId: request 5 gives "/im/friends/request/5/accept".
QString imFriendRequestAccept(qint64 requestId)
{
    return QStringLiteral("/im/friends/request/%1/accept").arg(QString::number(requestId));
}

QString imFriendRequestReject(qint64 requestId)
{
    return QStringLiteral("/im/friends/request/%1/reject").arg(QString::number(requestId));
}

// The message id alone names the message; no conversation id is in the path.
QString imMessageRecall(qint64 messageId)
{
    return QStringLiteral("/im/messages/%1/recall").arg(QString::number(messageId));
}

QString meetingRoom(qint64 roomId)
{
    return QStringLiteral("/meeting/rooms/%1").arg(QString::number(roomId));
}

QString meetingRoomCalls(qint64 roomId)
{
    return QStringLiteral("/meeting/rooms/%1/calls").arg(QString::number(roomId));
}

QString meetingRoomChatMessages(qint64 roomId)
{
    return QStringLiteral("/meeting/rooms/%1/chat/messages").arg(QString::number(roomId));
}

QString meetingRoomHostHandsClear(qint64 roomId)
{
    return QStringLiteral("/meeting/rooms/%1/host/hands/clear").arg(QString::number(roomId));
}

QString meetingRoomHostInvitees(qint64 roomId)
{
    return QStringLiteral("/meeting/rooms/%1/host/invitees").arg(QString::number(roomId));
}

// Lies under "host", unlike the path of meetingRoomMembers: room 3 and user 9 give
// "/meeting/rooms/3/host/members/9".
QString meetingRoomHostMember(qint64 roomId, qint64 userId)
{
    return QStringLiteral("/meeting/rooms/%1/host/members/%2").arg(QString::number(roomId), QString::number(userId));
}

QString meetingRoomHostMicQueueClear(qint64 roomId)
{
    return QStringLiteral("/meeting/rooms/%1/host/mic-queue/clear").arg(QString::number(roomId));
}

QString meetingRoomHostMicQueueMember(qint64 roomId, qint64 userId)
{
    return QStringLiteral("/meeting/rooms/%1/host/mic-queue/members/%2").arg(QString::number(roomId), QString::number(userId));
}

QString meetingRoomHostMicQueueMode(qint64 roomId)
{
    return QStringLiteral("/meeting/rooms/%1/host/mic-queue/mode").arg(QString::number(roomId));
}

QString meetingRoomHostMicQueueNext(qint64 roomId)
{
    return QStringLiteral("/meeting/rooms/%1/host/mic-queue/next").arg(QString::number(roomId));
}

QString meetingRoomHostMicQueueReorder(qint64 roomId)
{
    return QStringLiteral("/meeting/rooms/%1/host/mic-queue/reorder").arg(QString::number(roomId));
}

QString meetingRoomHostRecordingStart(qint64 roomId)
{
    return QStringLiteral("/meeting/rooms/%1/host/recording/start").arg(QString::number(roomId));
}

QString meetingRoomHostRecordingStop(qint64 roomId)
{
    return QStringLiteral("/meeting/rooms/%1/host/recording/stop").arg(QString::number(roomId));
}

// Plural, while the start and stop paths use the singular "recording"; the two spellings are not
// interchangeable.
QString meetingRoomHostRecordings(qint64 roomId)
{
    return QStringLiteral("/meeting/rooms/%1/host/recordings").arg(QString::number(roomId));
}

// The second id is the recording's, not a user's, although it stands where other host paths take a
// user.
QString meetingRoomHostRecordingFile(qint64 roomId, qint64 recordingId)
{
    return QStringLiteral("/meeting/rooms/%1/host/recordings/%2/file").arg(QString::number(roomId), QString::number(recordingId));
}

QString meetingRoomHostScreenShare(qint64 roomId)
{
    return QStringLiteral("/meeting/rooms/%1/host/screen-share").arg(QString::number(roomId));
}

QString meetingRoomHostTransfer(qint64 roomId)
{
    return QStringLiteral("/meeting/rooms/%1/host/transfer").arg(QString::number(roomId));
}

QString meetingRoomJoin(qint64 roomId)
{
    return QStringLiteral("/meeting/rooms/%1/join").arg(QString::number(roomId));
}

// No user id is passed: the path holds the literal "me" where the host paths name a member.
QString meetingRoomMeHand(qint64 roomId)
{
    return QStringLiteral("/meeting/rooms/%1/me/hand").arg(QString::number(roomId));
}

QString meetingRoomMeMicQueue(qint64 roomId)
{
    return QStringLiteral("/meeting/rooms/%1/me/mic-queue").arg(QString::number(roomId));
}

QString meetingRoomMeScreenShare(qint64 roomId)
{
    return QStringLiteral("/meeting/rooms/%1/me/screen-share").arg(QString::number(roomId));
}

QString meetingRoomMembers(qint64 roomId)
{
    return QStringLiteral("/meeting/rooms/%1/members").arg(QString::number(roomId));
}

// The path does not say "leave": it is the one of meetingRoomMembers with "/me" added, so the path
// alone does not express the action.
QString meetingRoomLeaveMe(qint64 roomId)
{
    return QStringLiteral("/meeting/rooms/%1/members/me").arg(QString::number(roomId));
}

} // namespace velmora::network::ApiPaths
