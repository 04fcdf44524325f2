#pragma once

// One-line previews of a message for the conversation list.

#include <QString>

namespace velmora::im {

// The preview of a message by its kind: a bracketed kind name for media, the caption of call logs and
// group events, the reply line for replies, and the content itself (neither trimmed nor cut) for text
// and unknown kinds.
QString imMessageListPreview(const QString &contentType, const QString &content);

// "回复 <quoted preview or 消息>：<body cut to 36 UTF-16 units>", or "[回复]" for an unreadable reply.
QString imReplyListPreview(const QString &content);

} // namespace velmora::im
