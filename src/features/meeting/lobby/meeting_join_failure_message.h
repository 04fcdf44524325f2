#pragma once

// The short text that a refused lookup or join of a meeting by its number shows.

#include "l10n/app_localizations.h"

#include <QString>

#include <exception>

namespace velmora::meeting {

// A failed request, the first rule that applies, the service's message (the body's "message" as text,
// trimmed) compared without letter case:
// 1. it contains "not invited": "你不在受邀名单中，无法加入该会议" / "You are not on the invite list for this meeting";
// 2. it contains "invalid password": "会议密码不正确" / "Incorrect meeting password";
// 3. the status is 404, or it contains "not found": "未找到该会议号，请核对后重试" / "Meeting not found. Check
//    the 9-digit number and try again";
// 4. the service's message as it came;
// 5. the request's own message;
// 6. "请输入 9 位数字会议号" / "Enter a 9-digit meeting number".
// Any other failure: the text it shows anywhere (kit::shownFailureText).
QString meetingJoinFailureMessage(const l10n::AppLocalizations &localizations, std::exception_ptr failure);

} // namespace velmora::meeting
