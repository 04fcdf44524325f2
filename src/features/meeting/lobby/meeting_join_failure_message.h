#pragma once

// The short text that a refused lookup or join of a meeting by its number shows.

#include "l10n/app_localizations.h"

#include <QString>

#include <exception>

namespace velmora::meeting {

// A request answered with status 404, or whose service message contains "not found" (any letter case):
// "未找到该会议号，请核对后重试" / "Meeting not found. Check the 9-digit number and try again"; any other
// failure as meetingFailureText says it.
QString meetingJoinFailureMessage(const l10n::AppLocalizations &localizations, std::exception_ptr failure);

} // namespace velmora::meeting
