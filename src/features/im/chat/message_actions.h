#pragma once

// Which actions a message row offers on a long press, and the texts the copy and quote actions take.

#include "features/im/chat/im_chat_entry.h"

#include <QList>
#include <QString>

#include <optional>

namespace velmora::im {

// In the order the action sheet lists them.
enum class ImMessageAction { copy, resend, quote, forward, recall };

// The longest quote excerpt, in Unicode code points (longer ones end in "…").
inline constexpr qsizetype kQuoteExcerptMaxCodePoints = 120;

// Kinds that can be neither forwarded nor recalled: recalls, group events and notices, call logs,
// group calls.
bool imIsSealedActionContentType(const QString &contentType);

// The actions a row offers; empty when none applies (no sheet opens). contentType is the row's, any case.
QList<ImMessageAction> imMessageActionsFor(const ImChatEntry &row, bool mine, const QString &contentType);

// The text "复制" puts on the clipboard; none for media, recalls, separators and unknown kinds.
std::optional<QString> imCopyableLineText(const ImChatEntry &row, const QString &contentType);

// The excerpt a quote of the row shows and sends: the copyable text clipped to 120 code points, else a
// bracketed kind name ("[图片]", ..., "[消息]").
QString imQuoteExcerptForDraft(const ImChatEntry &row, const QString &contentType);

// Trimmed; kept whole up to 120 code points, else its first 120 and "…".
QString imClipReplyPreview(const QString &text);

} // namespace velmora::im
