#pragma once

// The short text that a refused lookup or join of a meeting shows.

#include "core/network/http_request_error.h"
#include "l10n/app_localizations.h"

#include <QString>

namespace velmora::meeting {

// The body's "message" as text, trimmed, when the body is an object holding one; empty otherwise.
QString meetingServiceMessage(const network::HttpRequestError &failure);

// The first rule that applies, the service's "message" (trimmed) compared case-insensitively:
// "not invited"; "invalid password"; status 404 or "not found"; the message itself; the failure's own
// message; else "请输入 9 位数字会议号" / "Enter a 9-digit meeting number".
QString meetingJoinFailureMessage(const l10n::AppLocalizations &localizations, const network::HttpRequestError &failure);

} // namespace velmora::meeting
