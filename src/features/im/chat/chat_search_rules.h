#pragma once

// Rules of the chat history search: the type filters, how a hit reads and where a tap on it leads.

#include "features/im/content/text_range.h"
#include "features/im/data/im_message.h"

#include <QList>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace velmora::im {

struct ImChatSearchFilter
{
    QString label;
    std::optional<QString> value; // the content_type sent; none for "全部"
};

// The twelve filter chips in their order, "全部" first.
const QList<ImChatSearchFilter> &imChatSearchFilters();

// True when a search can be sent: a keyword that is not blank, or a type filter.
bool imChatSearchCanRequest(const QString &keyword, const std::optional<QString> &filter);

// The bracketed type in front of a hit ("[图片]", "[通话]", "[群动态]", "[引用]", ...); empty for text.
QString imChatSearchTypeLabel(const QString &contentType);

// The label, a blank and the preview; the preview alone without a label.
QString imChatSearchRowText(const QString &label, const QString &preview);

// The text of a hit: the type label, a blank and the preview (a reply's own text, a contact card's
// title, the raw content otherwise); "[名片]" alone for a card that does not read.
QString imChatSearchHitText(const ImMessage &message);

// The occurrences of the trimmed keyword in text (any case), scanning on after each one; none for an
// empty keyword.
QList<ImTextRange> imChatSearchHighlightRanges(const QString &text, const QString &keyword);

// "yyyy-MM-dd HH:mm" of an epoch-seconds time in the zone.
QString imChatSearchTimeLabel(qint64 createdAt, const QTimeZone &zone);

// "/im/chat/<id>?title=<encoded title>&anchor=<message id>"; none unless both ids are above 0.
std::optional<QString> imChatSearchHitLocation(qint64 conversationId, const QString &title, qint64 messageId);

} // namespace velmora::im
