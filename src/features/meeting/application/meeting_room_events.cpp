/*
 * Turns the raw JSON objects of a room's stream into typed events for one listener. A subscription
 * to the room's stream provider passes each settled value to the reader, which looks the name up
 * in a fixed table and checks the room id; what it rejects goes no further. The returned
 * registration owns the subscription and cancels it.
 */
#include "features/meeting/application/meeting_room_events.h"

#include "features/meeting/application/meeting_room_event_socket.h"
#include "features/meeting/application/meeting_room_realtime_provider.h"

#include <QHash>

#include <cmath>

namespace velmora::meeting {
namespace {

const QHash<QString, MeetingRoomEventKind> &eventKinds()
{
    static const QHash<QString, MeetingRoomEventKind> table{
        {QStringLiteral("meeting_closed"), MeetingRoomEventKind::closed},
        {QStringLiteral("meeting_recording"), MeetingRoomEventKind::recording},
        {QStringLiteral("meeting_members"), MeetingRoomEventKind::members},
        {QStringLiteral("meeting_room"), MeetingRoomEventKind::room},
        {QStringLiteral("meeting_chat"), MeetingRoomEventKind::chat},
        {QString(kMeetingSocketReopenedEvent), MeetingRoomEventKind::reopened},
    };
    return table;
}

// A room id of an event: a number truncated to an integer; 0 when absent or not a number.
qint64 eventRoomId(const QJsonValue &value)
{
    // The bound lies just under 2^53, so a double still holds such integers exactly and the cast
    // cannot overflow: 42.9 gives 42, 1e16 gives 0.
    if (!value.isDouble() || !std::isfinite(value.toDouble()) || std::abs(value.toDouble()) > 9.0e15)
        return 0;
    return qint64(std::trunc(value.toDouble()));
}

} // namespace

std::optional<MeetingRoomEvent> meetingReadRoomEvent(const QJsonObject &event, qint64 roomId)
{
    // A missing or non-string name reads as an empty string, which is not in the table, so it ends
    // as an unknown event.
    const auto kind = eventKinds().constFind(event.value(QLatin1StringView("event")).toString());
    const QJsonValue data = event.value(QLatin1StringView("data"));
    if (kind == eventKinds().cend() || !data.isObject() || roomId <= 0)
        return std::nullopt;
    // A missing or malformed id reads as 0 and cannot match, since roomId was just checked to be
    // positive.
    if (*kind != MeetingRoomEventKind::reopened && eventRoomId(data.toObject().value(QLatin1StringView("room_id"))) != roomId)
        return std::nullopt;
    return MeetingRoomEvent{*kind, data.toObject()};
}

realtime::Registration meetingListenToRoomEvents(state::ProviderContainer &container, qint64 roomId,
                                                 std::function<void(const MeetingRoomEvent &)> listener)
{
    auto subscription = std::make_shared<state::Subscription>(container.listen(
        meetingRoomRealtimeStreamProvider(roomId),
        [roomId, listener = std::move(listener)](const state::AsyncValue<QJsonObject> &value) {
            // A rebuild passes through loading with the last event still held: every event is heard once.
            if (value.isLoading() || value.hasError() || !value.hasValue())
                return;
            if (const std::optional<MeetingRoomEvent> event = meetingReadRoomEvent(*value.value(), roomId))
                listener(*event);
        }));
    return realtime::Registration([subscription] { subscription->cancel(); });
}

} // namespace velmora::meeting
