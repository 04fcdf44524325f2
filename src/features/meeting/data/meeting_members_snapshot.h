#pragma once

#include "features/meeting/data/meeting_member_row.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>

namespace velmora::meeting {

// One place in a room's mic queue.
struct MeetingMicQueueEntry
{
    qint64 userId = 0;   // "user_id"
    qint64 position = 0; // "position"

    // Throws json::JsonReadError when a key holds something other than a number.
    static MeetingMicQueueEntry fromJson(const QJsonObject &object);

    friend bool operator==(const MeetingMicQueueEntry &, const MeetingMicQueueEntry &) = default;
};

// The members of a room at one moment, with its mic queue and who holds the floor.
struct MeetingMembersSnapshot
{
    QList<MeetingMemberRow> members;
    bool micQueueEnabled = false;
    qint64 floorUserId = 0;
    QList<MeetingMicQueueEntry> micQueue;

    // The snapshot of a members reply. Unless the reply is an object holding a "members" list it is the
    // empty snapshot, whatever else it holds. Object items of "members" with a user id above 0 are
    // kept, raised hands first (by "hand_raised_at", then user id), then the host, then by user id;
    // object items of "mic_queue" with a user id above 0 are kept by position. Throws
    // json::JsonReadError when any kept item, or the top-level "floor_user_id", has a value of the
    // wrong type.
    static MeetingMembersSnapshot fromReply(const QJsonValue &reply);
    // No members, no queue, nobody on the floor.
    static const MeetingMembersSnapshot &empty();

    friend bool operator==(const MeetingMembersSnapshot &, const MeetingMembersSnapshot &) = default;
};

// Whether `a` is listed before `b` among a room's members.
bool meetingMemberListedBefore(const MeetingMemberRow &a, const MeetingMemberRow &b);

} // namespace velmora::meeting
