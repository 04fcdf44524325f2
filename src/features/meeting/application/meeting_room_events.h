#pragma once

// The room events' dispatcher table, the one consumer of a room's event socket: the in-meeting page,
// its members sheet and its chat panel register here for the events of their room and never listen to
// the socket themselves.

#include "core/realtime/event_listeners.h"
#include "core/state/provider_container.h"

#include <QJsonObject>

#include <functional>
#include <optional>

namespace velmora::meeting {

enum class MeetingRoomEventKind {
    closed,    // "meeting_closed": the room has been closed
    recording, // "meeting_recording": the room's recording changed
    members,   // "meeting_members": who is in the room changed
    room,      // "meeting_room": the room's settings changed (its members may have too)
    chat,      // "meeting_chat": one chat message, the object "message" of the data
    reopened,  // the room's socket opened again: what happened while it was away needs a read
};

struct MeetingRoomEvent
{
    MeetingRoomEventKind kind;
    QJsonObject data; // the event's "data", its "room_id" the room listened to
};

// The event {"event", "data"} as the table reads it for the room `roomId`: none for a name the table
// does not hold, data that is not an object, or a "room_id" (a number truncated to an integer, 0 when
// absent) of another room. The socket's reopening carries no room id: its stream is the room's.
std::optional<MeetingRoomEvent> meetingReadRoomEvent(const QJsonObject &event, qint64 roomId);

// Hears the events of room `roomId` that the table lets through, in arrival order, until the
// registration goes; the room's socket (meetingRoomRealtimeStreamProvider) stays open while any
// registration of that room lives. An event that arrived before the registration is not replayed.
[[nodiscard]] realtime::Registration meetingListenToRoomEvents(state::ProviderContainer &container, qint64 roomId,
                                                               std::function<void(const MeetingRoomEvent &)> listener);

} // namespace velmora::meeting
