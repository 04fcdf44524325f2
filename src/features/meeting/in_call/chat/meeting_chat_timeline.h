#pragma once

#include "features/meeting/data/meeting_chat_message_row.h"

#include <QList>

namespace velmora::meeting {

// The messages an open in-meeting chat holds: in id order, at most one row per id, each new row put in
// its place by a binary search. The fetch cursor (the `since_id` of the next fetch) moves only with
// what a fetch brought, never with a room event: an event may carry a newer message than some that only
// a fetch can bring, and a cursor moved past those would never ask for them.
class MeetingChatTimeline
{
public:
    const QList<MeetingChatMessageRow> &rows() const { return m_rows; }
    qint64 lastSeenId() const { return m_lastSeenId; }

    // A fetch's reply: its rows that are not held yet, and the cursor at the highest id it carried (never
    // lower than before). The index of each added row is reported to `added` in the order they were put.
    // False when nothing was added.
    template<typename Added>
    bool mergeFetched(const QList<MeetingChatMessageRow> &fetched, Added added)
    {
        bool any = false;
        for (const MeetingChatMessageRow &row : fetched) {
            if (row.id > m_lastSeenId)
                m_lastSeenId = row.id;
            const qsizetype at = insert(row);
            if (at >= 0) {
                added(at);
                any = true;
            }
        }
        return any;
    }
    bool mergeFetched(const QList<MeetingChatMessageRow> &fetched)
    {
        return mergeFetched(fetched, [](qsizetype) {});
    }
    // A message of a room event; the cursor stays. The index it was put at, or -1 when it was held (or
    // its id is not above 0).
    qsizetype mergeEvent(const MeetingChatMessageRow &row) { return insert(row); }

private:
    qsizetype insert(const MeetingChatMessageRow &row);

    QList<MeetingChatMessageRow> m_rows;
    qint64 m_lastSeenId = 0;
};

} // namespace velmora::meeting
