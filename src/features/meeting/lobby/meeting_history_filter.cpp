#include "features/meeting/lobby/meeting_history_filter.h"

namespace velmora::meeting {

QList<MeetingRoom> meetingHistoryFiltered(const QList<MeetingRoom> &rooms, std::optional<MeetingHistoryKind> kind,
                                          const QString &search, qint64 myUserId)
{
    const QString needle = search.trimmed().toLower();
    QList<MeetingRoom> kept;
    for (const MeetingRoom &room : rooms) {
        if (kind == MeetingHistoryKind::hosted && room.hostUserId != myUserId)
            continue;
        if (kind == MeetingHistoryKind::joined && room.hostUserId == myUserId)
            continue;
        if (!needle.isEmpty() && !room.topic.toLower().contains(needle) && !room.roomCode.contains(needle))
            continue;
        kept.append(room);
    }
    return kept;
}

} // namespace velmora::meeting
