#pragma once

#include "features/meeting/data/meeting_chat_message_row.h"
#include "features/meeting/data/meeting_invite_lookup_user.h"
#include "features/meeting/data/meeting_members_snapshot.h"
#include "features/meeting/data/meeting_recording_summary.h"
#include "features/meeting/data/meeting_repository_errors.h"
#include "features/meeting/data/meeting_room.h"

#include "core/webrtc/im_sfu_session.h"
#include "core/network/api_client.h"
#include "core/state/providers.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace velmora::network {
class CancelToken;
}

namespace velmora::meeting {

// What a new room is made with besides its invitees, policy, mode, password, topic and waiting room.
struct MeetingCreateOptions
{
    bool personal = false;
    std::optional<bool> allowMemberShare; // sent only when given
    bool muteOnJoin = false;
    qint64 scheduledStartAt = 0; // epoch seconds
    qint64 durationMinutes = 0;
};

// The host's changes to one member; only those given are sent.
struct MeetingMemberPatch
{
    std::optional<bool> micMutedByHost;
    std::optional<bool> camMutedByHost;
    std::optional<bool> chatMutedByHost;
    std::optional<bool> handRaised;

    bool isEmpty() const { return !micMutedByHost && !camMutedByHost && !chatMutedByHost && !handRaised; }
};

// The client of the meeting service: rooms, membership, hands, screen sharing, host controls, the mic
// queue, chat, recordings and the room's call with its SFU session. Stateless: every operation is at
// most one request over the shared HTTP client, which adds the base URL, the token and the time-outs.
// Rooms are named by their id, never by their meeting number.
//
// Failures: network::HttpRequestError of the request, never caught (but the 503 of getSfuSession);
// json::JsonReadError when a value has the wrong type (one bad item fails a whole list);
// MeetingStateError with the texts each operation names. Lists, and the members snapshot, read a reply
// of the wrong shape as empty. Operations that give nothing complete once the service says success.
class MeetingRepository
{
public:
    explicit MeetingRepository(std::shared_ptr<network::HttpClient> client);

    // Rooms and lookup.
    QCoro::Task<QList<MeetingRoom>> listMyRooms() const;
    // The password goes unchanged (spaces kept) and only when not empty. "invalid create meeting response"
    // unless the reply holds a room with an id above 0.
    QCoro::Task<MeetingRoom> createRoom(QList<qint64> inviteeUserIds, QString joinPolicy, QString mode,
                                        std::optional<QString> password, QString topic, bool waitingRoom,
                                        MeetingCreateOptions options = {}) const;
    // "invalid meeting room response" unless the reply holds a room with an id above 0.
    QCoro::Task<MeetingRoom> getRoom(qint64 roomId) const;
    QCoro::Task<> closeMeetingRoom(qint64 roomId) const;
    // The reply itself read as a room (its id may be 0: callers check it); none for a non-object reply.
    QCoro::Task<std::optional<MeetingRoom>> lookupByCode(QString code) const;
    QCoro::Task<QList<MeetingInviteLookupUser>> lookupInviteUsers(QString query) const;

    // The caller's own membership, hand and screen share.
    // "invalid join meeting response" unless the reply holds a room with an id above 0.
    QCoro::Task<MeetingRoom> joinRoom(qint64 roomId, std::optional<QString> password) const;
    QCoro::Task<> leaveRoom(qint64 roomId) const;
    QCoro::Task<MeetingMembersSnapshot> listMeetingMembers(qint64 roomId) const;
    QCoro::Task<> raiseHand(qint64 roomId) const;
    QCoro::Task<> lowerHand(qint64 roomId) const;
    QCoro::Task<> startScreenShare(qint64 roomId) const;
    QCoro::Task<> stopScreenShare(qint64 roomId) const;

    // Host controls (the service decides who may).
    QCoro::Task<> transferMeetingHost(qint64 roomId, qint64 newHostUserId) const;
    // No request when the patch is empty.
    QCoro::Task<> hostPatchMeetingMember(qint64 roomId, qint64 userId, MeetingMemberPatch patch) const;
    QCoro::Task<> hostSetMemberMicMuted(qint64 roomId, qint64 userId, bool muted) const;
    QCoro::Task<> hostClearRaisedHands(qint64 roomId) const;
    QCoro::Task<> hostStopScreenShare(qint64 roomId) const;
    // The list is sent even when empty.
    QCoro::Task<> hostAppendInvitees(qint64 roomId, QList<qint64> userIds) const;

    // Recordings.
    QCoro::Task<> hostStartMeetingRecording(qint64 roomId) const;
    // The reply's "artifact_path" trimmed; none when there is no such text.
    QCoro::Task<std::optional<QString>> hostStopMeetingRecording(qint64 roomId) const;
    QCoro::Task<QList<MeetingRecordingSummary>> hostListMeetingRecordings(qint64 roomId) const;
    // Streams the recording's zip archive into the file `targetPath`: the bytes go, as they arrive, into
    // a temporary file beside it, which is renamed over the target only once the whole archive is there.
    // Gives the bytes written; 0 for an empty reply, which writes nothing. A reply that is not an archive
    // fails with MeetingStateError "invalid recording file", a file that cannot be written with
    // MeetingStateError "cannot write <path>: <reason>"; after any failure the target is as it was. A
    // download that `cancel` stops fails as cancelled and leaves the target as it was too.
    QCoro::Task<qint64> hostDownloadMeetingRecordingZip(qint64 roomId, qint64 recordingId, QString targetPath,
                                                        std::shared_ptr<network::CancelToken> cancel = {}) const;

    // The mic queue.
    QCoro::Task<> joinMicQueue(qint64 roomId) const;
    QCoro::Task<> leaveMicQueue(qint64 roomId) const;
    QCoro::Task<> hostMicQueueNext(qint64 roomId) const;
    QCoro::Task<> hostClearMicQueue(qint64 roomId) const;
    QCoro::Task<> hostSetMicQueueMode(qint64 roomId, bool enabled) const;
    QCoro::Task<> hostReorderMicQueue(qint64 roomId, QList<qint64> userIds) const;
    QCoro::Task<> hostRemoveMicQueueMember(qint64 roomId, qint64 userId) const;

    // Chat. Up to 80 messages after `sinceId` (from the start when it is not above 0), in reply order.
    QCoro::Task<QList<MeetingChatMessageRow>> listMeetingChatMessages(qint64 roomId, qint64 sinceId) const;
    // "invalid chat_message" for an object reply without the message object, "invalid chat response"
    // for a reply that is not an object.
    QCoro::Task<MeetingChatMessageRow> sendMeetingChatMessage(qint64 roomId, QString clientMsgId, QString content) const;

    // The room's call. "invalid start call response" without a call id.
    QCoro::Task<QString> startCall(qint64 roomId) const;
    // None when the service has no SFU session for the call: a 503, a non-object reply, or no URL or token.
    QCoro::Task<std::optional<webrtc::ImSfuSession>> getSfuSession(QString callId, qint64 roomId) const;

    const std::shared_ptr<network::HttpClient> &client() const { return m_client; }
    bool operator==(const MeetingRepository &) const = default;

private:
    std::shared_ptr<network::HttpClient> m_client;
};

// Rebuilt with the HTTP client (after a proxy change, for example). Read it for each operation.
extern const state::Provider<MeetingRepository> meetingRepositoryProvider;

} // namespace velmora::meeting
