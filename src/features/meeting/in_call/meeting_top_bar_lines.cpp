#include "features/meeting/in_call/meeting_top_bar_lines.h"

#include "l10n/active_localization.h"

using namespace Qt::StringLiterals;

namespace velmora::meeting {

std::optional<QString> meetingPresenterBanner(const std::optional<MeetingRoom> &room,
                                              const QList<MeetingMemberRow> &memberRows)
{
    if (!room || room->presentingUserId < 1)
        return std::nullopt;
    const qint64 presenter = room->presentingUserId;
    QString name = u"User "_s + QString::number(presenter);
    for (const MeetingMemberRow &row : memberRows) {
        if (row.userId == presenter) {
            name = row.displayName(u"#"_s + QString::number(presenter));
            break;
        }
    }
    return name + l10n::pick(u" 正在共享屏幕"_s, u" is sharing screen"_s);
}

MeetingTopBarLines meetingTopBarLines(const MeetingTopBarInput &input)
{
    MeetingTopBarLines lines;
    const bool connected = !input.connecting && !input.connectError;
    const MeetingStatusPhase phase = input.connecting
                                         ? (input.waitingForHostCall ? MeetingStatusPhase::waitingForHostCall
                                                                     : MeetingStatusPhase::connecting)
                                         : (input.connectError ? MeetingStatusPhase::failed
                                                               : MeetingStatusPhase::connected);
    lines.status = meetingStatusLine(phase, input.elapsedSeconds);
    lines.count = QString::number(input.tileCount) + l10n::pick(u" 人在会议中"_s, u" in meeting"_s);
    lines.presenter = meetingPresenterBanner(input.room, input.memberRows);
    lines.recording = input.room && input.room->recordingActive;
    lines.error = input.connectError;
    lines.rejoinShown = input.connectError.has_value() && input.rejoinOffered;
    lines.networkShown = connected;
    lines.meetingLine = input.meetingNumber.isEmpty() ? u"Room #"_s + QString::number(input.roomId)
                                                       : u"ID "_s + input.meetingNumber;
    return lines;
}

} // namespace velmora::meeting
