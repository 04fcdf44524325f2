#pragma once

// The "call_log" message content: how one call ended and how long it lasted, as compact JSON
// {"v":1,"m":"video"|"voice","e":<end>,"s":<seconds>}.

#include <QString>

namespace velmora::im {

enum class ImCallLogEnd { hangup, cancel, decline, timeout };

// The name stored for an end: "hangup", "cancel", "decline", "timeout".
QString imCallLogEndName(ImCallLogEnd end);

// The content of a call log; negative seconds are written as 0.
QString imCallLogEncode(qint64 seconds, ImCallLogEnd end, bool video);

// The caption of a call-log bubble; "[通话]" when the content is not a call log.
QString imFormatCallLogCaption(const QString &content, bool sentByMe);

// The conversation-list preview of a call log (the same whoever sent it).
QString imCallLogListPreview(const QString &content);

} // namespace velmora::im
