#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace velmora::meeting {

// The join policies the client knows.
inline constexpr QLatin1StringView kJoinPolicyPublicPassword("public_password");
inline constexpr QLatin1StringView kJoinPolicyInviteOnly("invite_only");

// A meeting room as the service describes it. Texts are trimmed; a missing or null value gives the
// default shown.
struct MeetingRoom
{
    qint64 id = 0;                               // "id"
    QString roomCode;                            // "room_code": the 9-digit meeting number
    qint64 hostUserId = 0;                       // "host_user_id"
    qint64 creatorUserId = 0;                    // "creator_user_id"
    QString topic;                               // "topic"
    QString mode = QStringLiteral("video");      // "mode", case kept
    bool personal = false;                       // "personal", true only for the JSON true
    QString activeCallId;                        // "active_call_id"
    bool allowMemberShare = true;                // "allow_member_share", false only for the JSON false
    bool waitingRoom = false;                    // "waiting_room"
    bool muteOnJoin = false;                     // "mute_on_join"
    qint64 scheduledStartAt = 0;                 // "scheduled_start_at", epoch seconds
    qint64 durationMinutes = 0;                  // "duration_minutes"
    bool hasPassword = false;                    // "has_password"
    QString password;                            // "password", as sent: only the answer to a create has it
    qint64 createdAt = 0;                        // "created_at", epoch seconds
    qint64 presentingUserId = 0;                 // "presenting_user_id"
    QString joinPolicy = kJoinPolicyPublicPassword; // "join_policy"; an empty text reads as the default too
    bool recordingActive = false;                // "recording_active"
    bool micQueueEnabled = false;                // "mic_queue_enabled"
    qint64 floorUserId = 0;                      // "floor_user_id": who holds the floor

    // Throws json::JsonReadError when a number or text key holds another JSON type.
    static MeetingRoom fromJson(const QJsonObject &object);
    // The room under the key "room" of a reply: none unless the reply is an object whose "room" is one.
    // The inner object is read by fromJson (and may throw as it does); the id is not checked here.
    static std::optional<MeetingRoom> tryParseRoomEnvelope(const QJsonValue &reply);

    // The room with a fresh members snapshot folded in: only these two values change.
    MeetingRoom copyWith(qint64 newFloorUserId, bool newMicQueueEnabled) const;

    // "audio" in any case; every other mode, the empty one included, is a video room.
    bool isAudioMode() const;
    bool isInviteOnly() const;

    friend bool operator==(const MeetingRoom &, const MeetingRoom &) = default;
};

} // namespace velmora::meeting
