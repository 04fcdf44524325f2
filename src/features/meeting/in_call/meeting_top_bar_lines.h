#pragma once

// What the in-meeting top bar says, worked out from the page's state without widgets: the status line
// per phase, the participant count, the presenter's line, the recording mark, the failure, whether the
// network label shows and the meeting line on the right.

#include "features/meeting/data/meeting_member_row.h"
#include "features/meeting/data/meeting_room.h"

#include <QList>
#include <QString>

#include <optional>

namespace velmora::meeting {

enum class MeetingStatusPhase { connecting, waitingForHostCall, restoring, failed, connected };

// "正在连接…", the guest's wait for the host's call, that the connection was lost and is being restored,
// "连接异常", or the connected line with the duration.
QString meetingStatusLine(MeetingStatusPhase phase, int elapsedSeconds);

// Minutes and seconds, each at least two digits; the minutes go past 59 (3725 gives "62:05").
QString meetingDurationText(int seconds);

struct MeetingTopBarInput
{
    bool connecting = true;
    bool waitingForHostCall = false;
    // The connection was lost and the meeting is being restored: said over connecting and waiting.
    bool restoring = false;
    std::optional<QString> connectError;
    bool rejoinOffered = false; // the meeting could not be restored after its connection was lost
    int elapsedSeconds = 0;
    int tileCount = 0; // the stage's tiles, the own one included
    std::optional<MeetingRoom> room;
    QList<MeetingMemberRow> memberRows;
    qint64 roomId = 0;
    QString meetingNumber; // the route's meeting number text
};

struct MeetingTopBarLines
{
    QString status;
    QString count;
    std::optional<QString> presenter;
    bool recording = false;
    std::optional<QString> error;
    // A rejoin button beside the failure: only when the failure is a lost connection that could not be
    // restored (a failed start-up has nothing to rejoin).
    bool rejoinShown = false;
    // "网络良好" stands only while the status line says connected: nothing measures the network, and
    // claiming it is good while connecting or after a failure would be wrong.
    bool networkShown = false;
    QString meetingLine;

    friend bool operator==(const MeetingTopBarLines &, const MeetingTopBarLines &) = default;
};

MeetingTopBarLines meetingTopBarLines(const MeetingTopBarInput &input);

// "<name> 正在共享屏幕" / "<name> is sharing screen" for the room's presenter (the own user included);
// none when nobody presents. A presenter without a member row is "User <id>".
std::optional<QString> meetingPresenterBanner(const std::optional<MeetingRoom> &room,
                                              const QList<MeetingMemberRow> &memberRows);

} // namespace velmora::meeting
