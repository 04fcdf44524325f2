#pragma once

// Time separators between the rows of a message list, and their labels (Chinese only).

#include "features/im/chat/im_chat_entry.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace velmora::im {

// The calendar and the moment the labels are made for.
struct ImChatClock
{
    qint64 nowSeconds = 0; // epoch seconds
    QTimeZone zone;

    // Now from the time source, in the system's time zone.
    static ImChatClock current();
};

// True when a separator goes before a row at t: no earlier time (or one of 0 or less), a gap of 300 s
// or more, or another local calendar date.
bool imChatNeedsTimeSeparator(std::optional<qint64> last, qint64 t, const QTimeZone &zone);

// "hh:mm" today (or later today), "昨天 hh:mm" yesterday, "M月D日 hh:mm" this year, "Y年M月D日 hh:mm" before.
QString imChatTimeSeparatorLabel(qint64 t, const ImChatClock &clock);

// The rows with a separator before each row whose time needs one. Rows without a positive time get
// none and leave the remembered time as it was.
QList<ImChatEntry> imChatEntriesWithTimeSeparators(QList<ImChatEntry> rows, const ImChatClock &clock);

// Appends rows one at a time, each after the separator it needs: the same walk as
// imChatEntriesWithTimeSeparators, for building the list in one pass.
class ImChatSeparatorInserter
{
public:
    explicit ImChatSeparatorInserter(const ImChatClock &clock);

    void append(QList<ImChatEntry> &lines, ImChatEntry row);

private:
    QTimeZone m_zone;
    QDate m_today;
    std::optional<qint64> m_last;
    QDate m_lastDate;
};

} // namespace velmora::im
