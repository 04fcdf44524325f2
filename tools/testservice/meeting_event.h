#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>

namespace velmora::testservice {

// What one write of the meeting side tells a room: the room event socket sends {"event": name,
// "data": data} to every connection of the room whose user is among the recipients.
struct MeetingEvent
{
    QString name; // "meeting_closed", "meeting_recording", "meeting_members", "meeting_room", "meeting_chat"
    qint64 roomId = 0;
    QJsonObject data; // always holds "room_id"
    QList<qint64> recipients;
};

using MeetingEventSink = std::function<void(const MeetingEvent &)>;

} // namespace velmora::testservice
