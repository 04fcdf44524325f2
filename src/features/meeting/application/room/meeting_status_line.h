#pragma once

// The meeting's status line per phase, shared by the controller and the page's top bar.

#include <QString>

namespace velmora::meeting {

enum class MeetingStatusPhase { connecting, waitingForHostCall, failed, connected };

// "正在连接…", the guest's wait for the host's call, "连接异常", or the connected line with the duration.
QString meetingStatusLine(MeetingStatusPhase phase, int elapsedSeconds);

// Minutes and seconds, each at least two digits; the minutes go past 59 (3725 gives "62:05").
QString meetingDurationText(int seconds);

} // namespace velmora::meeting
