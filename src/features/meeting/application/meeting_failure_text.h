#pragma once

// What the meeting's screens say of a failure, in the active language. Every notice, error line and
// status line of the meetings that tells a failure takes its text from here; the service's own words and
// an exception's text never reach the user, they go to the log.

#include "l10n/app_localizations.h"

#include <QString>

#include <exception>

namespace velmora::meeting {

// The first rule that applies:
// 1. a request the service refused with a known refusal (its "message", trimmed, compared without
//    letter case as contained text; first row first): "not invited", "invalid password", "not a room
//    member" (with 404: of the member acted on; else of the caller), "host only", "creator only",
//    "screen share not allowed", "someone else is presenting", "chat_muted_by_host", "recording already
//    active", "no recording active", "recording not completed", "mic queue disabled", "call not found",
//    "not found";
// 2. what its status says of a meeting: 404 "会议不存在或已结束", 409, 410 "会议已结束";
// 3. otherwise kit::localizedFailureText with `fallback` (the other statuses, time-outs and the network,
//    and for anything else `fallback` or a generic text). That also logs the failure's own words.
QString meetingFailureText(const l10n::AppLocalizations &localizations, std::exception_ptr failure,
                           const QString &fallback = {});

// The same in the active language.
QString meetingFailureText(std::exception_ptr failure, const QString &fallback = {});

} // namespace velmora::meeting
