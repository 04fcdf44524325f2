/*
 * Finds a row's place by its id and inserts it there, refusing repeats.
 */
#include "features/meeting/in_call/chat/meeting_chat_timeline.h"

#include <algorithm>

namespace velmora::meeting {

qsizetype MeetingChatTimeline::insert(const MeetingChatMessageRow &row)
{
    if (row.id <= 0)
        return -1;
    const auto place = std::lower_bound(m_rows.cbegin(), m_rows.cend(), row.id,
                                        [](const MeetingChatMessageRow &held, qint64 id) { return held.id < id; });
    // The search stops at the first id not below the new one, so a duplicate can only be here.
    if (place != m_rows.cend() && place->id == row.id)
        return -1;
    const qsizetype at = place - m_rows.cbegin();
    m_rows.insert(at, row);
    return at;
}

} // namespace velmora::meeting
