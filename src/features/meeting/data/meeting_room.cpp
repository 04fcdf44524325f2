/*
 * Reads the service's JSON for a room into a MeetingRoom and answers small questions about it. A
 * reply passes the envelope check first and then the field-by-field reader, and copyWith returns a
 * changed copy that leaves its source as it was.
 */
#include "features/meeting/data/meeting_room.h"

#include "core/json/json_reader.h"

namespace velmora::meeting {

MeetingRoom MeetingRoom::fromJson(const QJsonObject &object)
{
    const json::ObjectReader r(object);
    MeetingRoom room;
    room.id = r.int64("id");
    room.roomCode = r.text("room_code").trimmed();
    room.hostUserId = r.int64("host_user_id");
    room.creatorUserId = r.int64("creator_user_id");
    room.topic = r.text("topic").trimmed();
    // The struct's own initial value is the fallback, so the default mode is written in one place.
    room.mode = r.text("mode", room.mode).trimmed();
    room.personal = r.flag("personal");
    room.activeCallId = r.text("active_call_id").trimmed();
    room.allowMemberShare = r.flagUnlessFalse("allow_member_share");
    room.waitingRoom = r.flag("waiting_room");
    room.muteOnJoin = r.flag("mute_on_join");
    room.scheduledStartAt = r.int64("scheduled_start_at");
    room.durationMinutes = r.int64("duration_minutes");
    room.hasPassword = r.flag("has_password");
    // Not trimmed, unlike the texts above: outer spaces would be part of the password.
    room.password = r.text("password");
    room.createdAt = r.int64("created_at");
    room.presentingUserId = r.int64("presenting_user_id");
    const QString joinPolicy = r.text("join_policy").trimmed();
    // Checked after trimming, so a policy of blanks also leaves the default in place.
    if (!joinPolicy.isEmpty())
        room.joinPolicy = joinPolicy;
    room.recordingActive = r.flag("recording_active");
    room.micQueueEnabled = r.flag("mic_queue_enabled");
    room.floorUserId = r.int64("floor_user_id");
    return room;
}

std::optional<MeetingRoom> MeetingRoom::tryParseRoomEnvelope(const QJsonValue &reply)
{
    // A reply that is no object gives an empty one here, so the lookup is harmless before the
    // check.
    const QJsonValue room = reply.toObject().value(QStringLiteral("room"));
    if (!reply.isObject() || !room.isObject())
        return std::nullopt;
    return fromJson(room.toObject());
}

MeetingRoom MeetingRoom::copyWith(qint64 newFloorUserId, bool newMicQueueEnabled) const
{
    MeetingRoom copy = *this;
    copy.floorUserId = newFloorUserId;
    copy.micQueueEnabled = newMicQueueEnabled;
    return copy;
}

bool MeetingRoom::isAudioMode() const
{
    return mode.toLower() == QLatin1StringView("audio");
}

bool MeetingRoom::isInviteOnly() const
{
    return joinPolicy.trimmed().toLower() == kJoinPolicyInviteOnly;
}

} // namespace velmora::meeting
