#pragma once

// Estimated heights of message list rows, for jumping to a row before the rows are laid out.

#include "features/im/chat/im_chat_entry.h"

#include <QList>

namespace velmora::im {

// Logical pixels: 44 for a separator; for a message by its content type (image 200, video 180,
// audio 76, file 88, location 96, contact card 104, group call 100, anything else 88).
int imRoughLineHeight(const ImChatEntry &line);

// The sum of the estimates of the rows before index (all rows when index is past the end).
qint64 imRoughOffsetBeforeIndex(const QList<ImChatEntry> &lines, qsizetype index);

} // namespace velmora::im
