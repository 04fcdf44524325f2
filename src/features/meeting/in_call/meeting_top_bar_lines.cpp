/*
 * Turns the page's state into the texts and flags of the top bar, without side effects.
 * meetingTopBarLines first reduces the input's flags to one phase, then derives the status line
 * and the network flag from it, while the error, presenter and recording mark come straight from
 * the input and can stand beside any phase.
 */
#include "features/meeting/in_call/meeting_top_bar_lines.h"

#include "l10n/active_localization.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace velmora::meeting {

QString meetingStatusLine(MeetingStatusPhase phase, int elapsedSeconds)
{
    switch (phase) {
    case MeetingStatusPhase::connecting:
        return u"正在连接…"_s;
    case MeetingStatusPhase::waitingForHostCall:
        return u"等待主持人进入会议并开始通话…"_s;
    case MeetingStatusPhase::restoring:
        return l10n::pick(u"连接已中断，正在恢复…"_s, u"Connection lost, reconnecting…"_s);
    case MeetingStatusPhase::failed:
        return u"连接异常"_s;
    case MeetingStatusPhase::connected:
        break;
    }
    return l10n::pick(u"已连接（演示 · 加密通道）"_s, u"Connected (demo · secure transport)"_s) + u" · "_s
           + meetingDurationText(elapsedSeconds);
}

QString meetingDurationText(int seconds)
{
    // A negative time counts as zero, so -5 gives "00:00"; the remainder of a negative number
    // would otherwise put a minus sign into the text.
    const int clamped = std::max(seconds, 0);
    return u"%1:%2"_s.arg(clamped / 60, 2, 10, QChar(u'0')).arg(clamped % 60, 2, 10, QChar(u'0'));
}

std::optional<QString> meetingPresenterBanner(const std::optional<MeetingRoom> &room,
                                              const QList<MeetingMemberRow> &memberRows)
{
    if (!room || room->presentingUserId < 1)
        return std::nullopt;
    const qint64 presenter = room->presentingUserId;
    // Stands when no row matches. For presenter 42 that is "User 42", whereas a matching row gets
    // "#42" as its display name's fallback.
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
    MeetingStatusPhase phase = MeetingStatusPhase::connected;
    // The order decides when several flags are set: restoring wins over connecting, and connecting
    // over an error. The error text is still passed on below, so a restoring bar can show both.
    if (input.restoring)
        phase = MeetingStatusPhase::restoring;
    else if (input.connecting)
        phase = input.waitingForHostCall ? MeetingStatusPhase::waitingForHostCall : MeetingStatusPhase::connecting;
    else if (input.connectError)
        phase = MeetingStatusPhase::failed;
    const bool connected = phase == MeetingStatusPhase::connected;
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
