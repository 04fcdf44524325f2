// The host's controls, the mic queue, chat and recordings of MeetingState.

#include "meeting_state.h"

#include "service_state.h"
#include "zip_archive.h"

#include <QJsonArray>

#include <algorithm>

namespace velmora::testservice {
namespace {

// Who lists and downloads a room's recordings: its creator (its host when it names none), host or not.
bool isRecordingsOwner(const MeetingRoomRecord &room, qint64 viewer)
{
    return viewer == (room.creatorUserId > 0 ? room.creatorUserId : room.hostUserId);
}

constexpr int kMaxChatLength = 2000;

HttpReply ok()
{
    return jsonReply(200, QJsonObject{{"ok", true}});
}

HttpReply notAMember(const char *what)
{
    return errorReply(422, QStringLiteral("invalid_body"), QStringLiteral("%1 is not a room member").arg(QLatin1StringView(what)));
}

} // namespace

QJsonObject MeetingState::chatJson(const MeetingRoomRecord &room, const MeetingChatRecord &message) const
{
    const User *user = m_accounts.user(message.userId);
    return QJsonObject{{"id", message.id},
                       {"room_id", room.id},
                       {"user_id", message.userId},
                       {"login_id", user ? user->userName : QString()},
                       {"full_name", user ? user->fullName : QString()},
                       {"content", message.content},
                       {"client_msg_id", message.clientMsgId},
                       {"created_at", message.createdAt}};
}

QJsonObject MeetingState::recordingJson(const MeetingRoomRecord &room, const MeetingRecordingRecord &recording)
{
    return QJsonObject{{"id", recording.id},
                       {"room_id", room.id},
                       {"started_at", recording.startedAt},
                       {"ended_at", recording.endedAt},
                       {"status", recording.status},
                       {"artifact_path", recording.artifactPath}};
}

HttpReply MeetingState::transferHost(qint64 viewer, qint64 roomId, qint64 newHostUserId)
{
    HttpReply refusal;
    MeetingRoomRecord *room = hostRoom(viewer, roomId, &refusal);
    if (!room)
        return refusal;
    if (!room->isMember(newHostUserId))
        return notAMember("new_host_user_id");
    room->hostUserId = newHostUserId;
    emitEvent(QStringLiteral("meeting_room"), *room,
              QJsonObject{{"host_user_id", newHostUserId}, {"previous_host_user_id", viewer}, {"reason", "transfer"}});
    return ok();
}

HttpReply MeetingState::changeMember(qint64 viewer, qint64 roomId, qint64 userId, const MeetingMemberChange &change)
{
    HttpReply refusal;
    MeetingRoomRecord *room = hostRoom(viewer, roomId, &refusal);
    if (!room)
        return refusal;
    const auto it = room->members.find(userId);
    if (it == room->members.end())
        return errorReply(404, QStringLiteral("not_found"), QStringLiteral("not a room member"));
    MeetingMemberRecord &member = it->second;
    member.micMutedByHost = change.micMutedByHost.value_or(member.micMutedByHost);
    member.camMutedByHost = change.camMutedByHost.value_or(member.camMutedByHost);
    member.chatMutedByHost = change.chatMutedByHost.value_or(member.chatMutedByHost);
    if (change.handRaised && *change.handRaised != member.handRaised) {
        member.handRaised = *change.handRaised;
        member.handRaisedAt = member.handRaised ? nextHandTime() : 0;
    }
    emitEvent(QStringLiteral("meeting_members"), *room);
    return ok();
}

HttpReply MeetingState::clearHands(qint64 viewer, qint64 roomId)
{
    HttpReply refusal;
    MeetingRoomRecord *room = hostRoom(viewer, roomId, &refusal);
    if (!room)
        return refusal;
    for (auto &[userId, member] : room->members) {
        member.handRaised = false;
        member.handRaisedAt = 0;
    }
    emitEvent(QStringLiteral("meeting_members"), *room);
    return ok();
}

HttpReply MeetingState::hostStopScreenShare(qint64 viewer, qint64 roomId)
{
    HttpReply refusal;
    MeetingRoomRecord *room = hostRoom(viewer, roomId, &refusal);
    if (!room)
        return refusal;
    room->presentingUserId = 0;
    emitEvent(QStringLiteral("meeting_room"), *room);
    return ok();
}

HttpReply MeetingState::appendInvitees(qint64 viewer, qint64 roomId, const QList<qint64> &userIds)
{
    HttpReply refusal;
    MeetingRoomRecord *room = hostRoom(viewer, roomId, &refusal);
    if (!room)
        return refusal;
    for (qint64 userId : userIds) {
        if (!m_accounts.user(userId))
            return errorReply(422, QStringLiteral("invalid_body"), QStringLiteral("invite_user_ids names an unknown user"));
    }
    for (qint64 userId : userIds)
        room->invitees.insert(userId);
    emitEvent(QStringLiteral("meeting_room"), *room);
    return ok();
}

HttpReply MeetingState::startRecording(qint64 viewer, qint64 roomId)
{
    HttpReply refusal;
    MeetingRoomRecord *room = hostRoom(viewer, roomId, &refusal);
    if (!room)
        return refusal;
    if (room->recordingActive())
        return errorReply(409, QStringLiteral("conflict"), QStringLiteral("recording already active"));
    MeetingRecordingRecord recording;
    recording.id = m_nextRecordingId++;
    recording.startedAt = m_accounts.now();
    recording.status = QStringLiteral("recording");
    room->recordings.append(recording);
    emitEvent(QStringLiteral("meeting_recording"), *room, QJsonObject{{"recording_active", true}});
    return ok();
}

void MeetingState::finishRecording(MeetingRoomRecord &room)
{
    MeetingRecordingRecord &recording = room.recordings.last();
    recording.endedAt = m_accounts.now();
    recording.status = QStringLiteral("completed");
    recording.artifactPath = QStringLiteral("recordings/room_%1/recording_%2.zip").arg(room.id).arg(recording.id);
    const QByteArray summary = QStringLiteral("Velmora meeting %1 (%2)\nrecording %3: %4 to %5\n")
                                   .arg(room.roomCode, room.topic)
                                   .arg(recording.id)
                                   .arg(recording.startedAt)
                                   .arg(recording.endedAt)
                                   .toUtf8();
    recording.zip = storedZip(QStringLiteral("recording.txt"), summary);
}

HttpReply MeetingState::stopRecording(qint64 viewer, qint64 roomId)
{
    HttpReply refusal;
    MeetingRoomRecord *room = hostRoom(viewer, roomId, &refusal);
    if (!room)
        return refusal;
    if (!room->recordingActive())
        return errorReply(409, QStringLiteral("conflict"), QStringLiteral("no recording active"));
    finishRecording(*room);
    emitEvent(QStringLiteral("meeting_recording"), *room, QJsonObject{{"recording_active", false}});
    const MeetingRecordingRecord &recording = room->recordings.constLast();
    return jsonReply(200, QJsonObject{{"recording", recordingJson(*room, recording)},
                                      {"artifact_path", recording.artifactPath}});
}

HttpReply MeetingState::listRecordings(qint64 viewer, qint64 roomId) const
{
    HttpReply refusal;
    const MeetingRoomRecord *room = memberRoom(viewer, roomId, &refusal);
    if (!room)
        return refusal;
    if (!isRecordingsOwner(*room, viewer))
        return meetingForbidden(QStringLiteral("creator only"));
    QJsonArray recordings;
    for (const MeetingRecordingRecord &recording : room->recordings)
        recordings.prepend(recordingJson(*room, recording)); // newest first
    return jsonReply(200, QJsonObject{{"recordings", recordings}});
}

HttpReply MeetingState::recordingFile(qint64 viewer, qint64 roomId, qint64 recordingId) const
{
    HttpReply refusal;
    const MeetingRoomRecord *room = memberRoom(viewer, roomId, &refusal);
    if (!room)
        return refusal;
    if (!isRecordingsOwner(*room, viewer))
        return meetingForbidden(QStringLiteral("creator only"));
    const auto it = std::find_if(room->recordings.begin(), room->recordings.end(),
                                 [recordingId](const MeetingRecordingRecord &r) { return r.id == recordingId; });
    if (it == room->recordings.end())
        return meetingNotFound();
    if (it->status != u"completed")
        return errorReply(409, QStringLiteral("conflict"), QStringLiteral("recording not completed"));
    HttpReply reply;
    reply.contentType = "application/zip";
    reply.body = it->zip;
    return reply;
}

HttpReply MeetingState::setInMicQueue(qint64 viewer, qint64 roomId, bool inQueue)
{
    HttpReply refusal;
    MeetingRoomRecord *room = memberRoom(viewer, roomId, &refusal);
    if (!room)
        return refusal;
    if (inQueue && !room->micQueueEnabled)
        return errorReply(409, QStringLiteral("conflict"), QStringLiteral("mic queue disabled"));
    const bool queued = room->micQueue.contains(viewer);
    if (inQueue == queued || (inQueue && room->floorUserId == viewer))
        return ok();
    if (inQueue)
        room->micQueue.append(viewer);
    else
        room->micQueue.removeAll(viewer);
    emitEvent(QStringLiteral("meeting_members"), *room);
    return ok();
}

HttpReply MeetingState::micQueueNext(qint64 viewer, qint64 roomId)
{
    HttpReply refusal;
    MeetingRoomRecord *room = hostRoom(viewer, roomId, &refusal);
    if (!room)
        return refusal;
    room->floorUserId = room->micQueue.isEmpty() ? 0 : room->micQueue.takeFirst();
    emitEvent(QStringLiteral("meeting_members"), *room);
    return ok();
}

HttpReply MeetingState::clearMicQueue(qint64 viewer, qint64 roomId)
{
    HttpReply refusal;
    MeetingRoomRecord *room = hostRoom(viewer, roomId, &refusal);
    if (!room)
        return refusal;
    room->micQueue.clear();
    emitEvent(QStringLiteral("meeting_members"), *room);
    return ok();
}

HttpReply MeetingState::setMicQueueMode(qint64 viewer, qint64 roomId, bool enabled)
{
    HttpReply refusal;
    MeetingRoomRecord *room = hostRoom(viewer, roomId, &refusal);
    if (!room)
        return refusal;
    room->micQueueEnabled = enabled;
    if (!enabled) {
        room->micQueue.clear();
        room->floorUserId = 0;
    }
    emitEvent(QStringLiteral("meeting_room"), *room);
    return ok();
}

HttpReply MeetingState::reorderMicQueue(qint64 viewer, qint64 roomId, const QList<qint64> &userIds)
{
    HttpReply refusal;
    MeetingRoomRecord *room = hostRoom(viewer, roomId, &refusal);
    if (!room)
        return refusal;
    QList<qint64> sortedNew = userIds;
    QList<qint64> sortedOld = room->micQueue;
    std::sort(sortedNew.begin(), sortedNew.end());
    std::sort(sortedOld.begin(), sortedOld.end());
    if (sortedNew != sortedOld)
        return errorReply(422, QStringLiteral("invalid_body"), QStringLiteral("user_ids must list the queue's members"));
    room->micQueue = userIds;
    emitEvent(QStringLiteral("meeting_members"), *room);
    return ok();
}

HttpReply MeetingState::removeFromMicQueue(qint64 viewer, qint64 roomId, qint64 userId)
{
    HttpReply refusal;
    MeetingRoomRecord *room = hostRoom(viewer, roomId, &refusal);
    if (!room)
        return refusal;
    if (room->micQueue.removeAll(userId) > 0)
        emitEvent(QStringLiteral("meeting_members"), *room);
    return ok();
}

HttpReply MeetingState::listChat(qint64 viewer, qint64 roomId, qint64 sinceId, int limit) const
{
    HttpReply refusal;
    const MeetingRoomRecord *room = memberRoom(viewer, roomId, &refusal);
    if (!room)
        return refusal;
    QJsonArray messages;
    for (const MeetingChatRecord &message : room->chat) {
        if (message.id > sinceId && messages.size() < limit)
            messages.append(chatJson(*room, message));
    }
    return jsonReply(200, QJsonObject{{"messages", messages}});
}

HttpReply MeetingState::sendChat(qint64 viewer, qint64 roomId, const QString &clientMsgId, const QString &content)
{
    HttpReply refusal;
    MeetingRoomRecord *room = memberRoom(viewer, roomId, &refusal);
    if (!room)
        return refusal;
    // A retry after a lost answer stores nothing new.
    if (!clientMsgId.isEmpty()) {
        for (const MeetingChatRecord &message : std::as_const(room->chat)) {
            if (message.userId == viewer && message.clientMsgId == clientMsgId)
                return jsonReply(200, QJsonObject{{"chat_message", chatJson(*room, message)}});
        }
    }
    if (room->members.at(viewer).chatMutedByHost)
        return errorReply(403, QStringLiteral("chat_muted_by_host"), QStringLiteral("chat_muted_by_host"));
    if (content.trimmed().isEmpty() || content.size() > kMaxChatLength)
        return errorReply(422, QStringLiteral("invalid_body"), QStringLiteral("content must have 1 to 2000 characters"));
    MeetingChatRecord message;
    message.id = m_nextChatId++;
    message.userId = viewer;
    message.clientMsgId = clientMsgId;
    message.content = content;
    message.createdAt = m_accounts.now();
    room->chat.append(message);
    const QJsonObject json = chatJson(*room, message);
    emitEvent(QStringLiteral("meeting_chat"), *room, QJsonObject{{"message", json}});
    return jsonReply(200, QJsonObject{{"chat_message", json}});
}

} // namespace velmora::testservice
