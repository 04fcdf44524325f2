#pragma once

#include "features/meeting/data/meeting_room.h"

#include <QList>
#include <QString>

#include <optional>

namespace velmora::meeting {

// Which of the signed-in user's meetings the history shows.
enum class MeetingHistoryKind {
    hosted, // the user is the room's (current) host
    joined, // someone else is
};

// The rooms, in their order, that pass the kind (none: every room) and the search: the trimmed,
// lower-cased search is empty, or is part of the lower-cased topic or of the meeting number.
QList<MeetingRoom> meetingHistoryFiltered(const QList<MeetingRoom> &rooms, std::optional<MeetingHistoryKind> kind,
                                          const QString &search, qint64 myUserId);

} // namespace velmora::meeting
