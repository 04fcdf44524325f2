/*
 * Builds the status text for a meeting phase; only the connected phase leaves the switch and uses
 * the elapsed time, which meetingDurationText formats.
 */
#include "features/meeting/application/room/meeting_status_line.h"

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
    const int clamped = std::max(seconds, 0);
    // The width 2 is a minimum: 59 gives "00:59", 6000 gives "100:00", and a negative input,
    // clamped above, "00:00".
    return u"%1:%2"_s.arg(clamped / 60, 2, 10, QChar(u'0')).arg(clamped % 60, 2, 10, QChar(u'0'));
}

} // namespace velmora::meeting
