#pragma once

#include "http_wire.h"
#include "meeting_event.h"
#include "meeting_presence.h"
#include "meeting_store.h"

#include <QList>
#include <QString>

#include <map>
#include <functional>
#include <optional>

namespace velmora::testservice {

class ServiceState;

struct MeetingNewRoom
{
    QString topic;
    QString mode = QStringLiteral("video");
    bool personal = false;
    bool waitingRoom = false;
    bool muteOnJoin = false;
    qint64 scheduledStartAt = 0;
    qint64 durationMinutes = 0;
    QString joinPolicy = QStringLiteral("public_password");
    QList<qint64> inviteUserIds;
    QString password;
    std::optional<bool> allowMemberShare;
};

struct MeetingMemberChange
{
    std::optional<bool> micMutedByHost;
    std::optional<bool> camMutedByHost;
    std::optional<bool> chatMutedByHost;
    std::optional<bool> handRaised;
};

// The meeting side of the service: rooms in memory with their members, host, hands, mic queue, screen
// share, chat, recordings and call, each call as the signed-in `viewer` makes it. Refusals are
// {"message", "code"} bodies whose messages the client reads: 404 "not found" (an unknown or closed
// room or meeting number), 403 "not invited", "invalid password", "not a room member", "host only",
// "chat_muted_by_host". Every change is described as a MeetingEvent to the sink. A member whose
// connections to the room all stay gone for the presence's grace is taken out of it as by a leave; a host
// who leaves hands the host role to the member who has been in the room longest. The room's call ends with
// the meeting and when its last member leaves.
class MeetingState
{
public:
    explicit MeetingState(ServiceState &accounts);

    void reset();
    void setEventSink(MeetingEventSink sink) { m_sink = std::move(sink); }
    // Issues the SFU token of a user in a room ("meeting-<room id>:<call id>"); none: the SFU is unavailable.
    using SfuTokenIssuer = std::function<std::optional<QString>(qint64 userId, const QString &room)>;
    void setSfuTokenIssuer(SfuTokenIssuer issuer) { m_sfuTokens = std::move(issuer); }
    // Ends every SFU session of a call's SFU room (bots included): the call is over.
    using SfuCallEnder = std::function<void(const QString &room)>;
    void setSfuCallEnder(SfuCallEnder ender) { m_endSfuCall = std::move(ender); }
    const MeetingRoomRecord *room(qint64 roomId) const;
    // The SFU room of a room's call: "meeting-<room id>:<call id>".
    static QString sfuRoom(qint64 roomId, const QString &callId);
    // The room id of such an SFU room; 0 for any other (a chat call's).
    static qint64 roomOfSfuRoom(const QString &sfuRoom);
    // The members' room sockets and SFU sessions are told to it as they open and close.
    MeetingPresence &presence() { return m_presence; }
    // A bot of the SFU came into the SFU room `sfuRoom` or left it: the bots of a meeting's running call are members
    // of its room while they live, named "Bot <user id>", and the room is told.
    void botInCall(const QString &sfuRoom, qint64 userId, bool present);

    // Rooms (meeting_state.cpp).
    HttpReply createRoom(qint64 viewer, const MeetingNewRoom &room);
    HttpReply listMyRooms(qint64 viewer, int offset, int pageSize) const;
    HttpReply getRoom(qint64 viewer, qint64 roomId) const;
    HttpReply closeRoom(qint64 viewer, qint64 roomId);
    HttpReply lookupByCode(const QString &code) const;
    HttpReply lookupUsers(qint64 viewer, const QString &query) const;
    HttpReply join(qint64 viewer, qint64 roomId, const std::optional<QString> &password);
    HttpReply leave(qint64 viewer, qint64 roomId);
    HttpReply members(qint64 viewer, qint64 roomId) const;
    HttpReply setHand(qint64 viewer, qint64 roomId, bool raised);
    HttpReply setScreenShare(qint64 viewer, qint64 roomId, bool sharing);
    HttpReply startCall(qint64 viewer, qint64 roomId);
    // `origin` is "http://host:port" of the request, for the SFU signalling URL.
    HttpReply sfuSession(qint64 viewer, qint64 roomId, const QString &callId, const QString &origin) const;

    // Host controls, the mic queue, chat and recordings (meeting_state_host.cpp).
    HttpReply transferHost(qint64 viewer, qint64 roomId, qint64 newHostUserId);
    HttpReply changeMember(qint64 viewer, qint64 roomId, qint64 userId, const MeetingMemberChange &change);
    HttpReply clearHands(qint64 viewer, qint64 roomId);
    HttpReply hostStopScreenShare(qint64 viewer, qint64 roomId);
    HttpReply appendInvitees(qint64 viewer, qint64 roomId, const QList<qint64> &userIds);
    HttpReply startRecording(qint64 viewer, qint64 roomId);
    HttpReply stopRecording(qint64 viewer, qint64 roomId);
    HttpReply listRecordings(qint64 viewer, qint64 roomId) const;
    HttpReply recordingFile(qint64 viewer, qint64 roomId, qint64 recordingId) const;
    HttpReply setInMicQueue(qint64 viewer, qint64 roomId, bool inQueue);
    HttpReply micQueueNext(qint64 viewer, qint64 roomId);
    HttpReply clearMicQueue(qint64 viewer, qint64 roomId);
    HttpReply setMicQueueMode(qint64 viewer, qint64 roomId, bool enabled);
    HttpReply reorderMicQueue(qint64 viewer, qint64 roomId, const QList<qint64> &userIds);
    HttpReply removeFromMicQueue(qint64 viewer, qint64 roomId, qint64 userId);
    HttpReply listChat(qint64 viewer, qint64 roomId, qint64 sinceId, int limit) const;
    HttpReply sendChat(qint64 viewer, qint64 roomId, const QString &clientMsgId, const QString &content);

private:
    // The open room when the viewer is a member; else none and the refusal to answer.
    MeetingRoomRecord *memberRoom(qint64 viewer, qint64 roomId, HttpReply *refusal);
    const MeetingRoomRecord *memberRoom(qint64 viewer, qint64 roomId, HttpReply *refusal) const;
    // As memberRoom, and the viewer must also be the room's host.
    MeetingRoomRecord *hostRoom(qint64 viewer, qint64 roomId, HttpReply *refusal);
    const MeetingRoomRecord *hostRoom(qint64 viewer, qint64 roomId, HttpReply *refusal) const;

    QJsonObject roomJson(const MeetingRoomRecord &room) const;
    // The room as its creator gets it back from a create: with its password, when it has one.
    QJsonObject createdRoomJson(const MeetingRoomRecord &room) const;
    QJsonObject memberJson(const MeetingRoomRecord &room, const MeetingMemberRecord &member, qint64 viewer) const;
    QJsonObject chatJson(const MeetingRoomRecord &room, const MeetingChatRecord &message) const;
    static QJsonObject recordingJson(const MeetingRoomRecord &room, const MeetingRecordingRecord &recording);
    // Tells the room's current members (and `alsoTell`).
    void emitEvent(const QString &name, const MeetingRoomRecord &room, QJsonObject data = {},
                   const QList<qint64> &alsoTell = {});
    static void dropFromFloor(MeetingRoomRecord &room, qint64 userId);
    // The member leaves the room (her own leave, or her connections gone for good) and the room is told;
    // a host hands her role over first.
    void removeMember(MeetingRoomRecord &room, qint64 userId);
    void dropAbsentMember(qint64 roomId, qint64 userId);
    // The room's call ends (the meeting closed, or its last member left): its SFU room goes with it.
    void endCall(MeetingRoomRecord &room);
    // Completes the running recording and makes its archive.
    void finishRecording(MeetingRoomRecord &room);
    // The time a hand goes up: the service's clock in milliseconds, strictly increasing.
    qint64 nextHandTime();

    ServiceState &m_accounts;
    std::map<qint64, MeetingRoomRecord> m_rooms;
    qint64 m_nextRoomId = 1;
    qint64 m_nextChatId = 1;
    qint64 m_nextRecordingId = 1;
    qint64 m_handClockMs = 0;
    qint64 m_nextJoinOrder = 1;
    MeetingEventSink m_sink;
    MeetingPresence m_presence;
    SfuTokenIssuer m_sfuTokens;
    SfuCallEnder m_endSfuCall;
};

HttpReply meetingForbidden(const QString &message);
HttpReply meetingNotFound();

} // namespace velmora::testservice
