#pragma once

#include <QString>
#include <QtGlobal>

// REST paths with identifiers, relative to the API base URL. Identifiers are written in decimal exactly as
// given (0 and negative values included); callers that must not send a request for such an identifier check
// it themselves. Paths without identifiers are written where they are used.
namespace velmora::network::ApiPaths {

QString imConversationClearHistory(qint64 conversationId);
QString imConversationGroup(qint64 conversationId);
QString imConversationGroupDissolve(qint64 conversationId);
QString imConversationGroupJoinInvite(qint64 conversationId);
QString imConversationGroupLeave(qint64 conversationId);
QString imConversationGroupMembers(qint64 conversationId);
QString imConversationGroupMember(qint64 conversationId, qint64 userId);
QString imConversationGroupMemberMute(qint64 conversationId, qint64 userId);
QString imConversationGroupTransferOwner(qint64 conversationId);
QString imConversationHideFromList(qint64 conversationId);
QString imConversationMessageTtl(qint64 conversationId);
QString imConversationPin(qint64 conversationId);
QString imConversationRead(qint64 conversationId);
QString imFriendByUserId(qint64 userId);
QString imFriendBlock(qint64 userId);
QString imFriendRemark(qint64 userId);
QString imFriendRequestAccept(qint64 requestId);
QString imFriendRequestReject(qint64 requestId);
QString imMessageRecall(qint64 messageId);
QString meetingRoom(qint64 roomId);
QString meetingRoomCalls(qint64 roomId);
QString meetingRoomChatMessages(qint64 roomId);
QString meetingRoomHostHandsClear(qint64 roomId);
QString meetingRoomHostInvitees(qint64 roomId);
QString meetingRoomHostMember(qint64 roomId, qint64 userId);
QString meetingRoomHostMicQueueClear(qint64 roomId);
QString meetingRoomHostMicQueueMember(qint64 roomId, qint64 userId);
QString meetingRoomHostMicQueueMode(qint64 roomId);
QString meetingRoomHostMicQueueNext(qint64 roomId);
QString meetingRoomHostMicQueueReorder(qint64 roomId);
QString meetingRoomHostRecordingStart(qint64 roomId);
QString meetingRoomHostRecordingStop(qint64 roomId);
QString meetingRoomHostRecordings(qint64 roomId);
QString meetingRoomHostRecordingFile(qint64 roomId, qint64 recordingId);
QString meetingRoomHostScreenShare(qint64 roomId);
QString meetingRoomHostTransfer(qint64 roomId);
QString meetingRoomJoin(qint64 roomId);
QString meetingRoomMeHand(qint64 roomId);
QString meetingRoomMeMicQueue(qint64 roomId);
QString meetingRoomMeScreenShare(qint64 roomId);
QString meetingRoomMembers(qint64 roomId);
QString meetingRoomLeaveMe(qint64 roomId);

} // namespace velmora::network::ApiPaths
