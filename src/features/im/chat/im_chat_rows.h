#pragma once

#include "features/im/chat/im_chat_entry.h"
#include "features/im/data/im_conversation.h"
#include "features/im/data/im_group_member.h"
#include "features/im/widgets/im_chat_row.h"

#include <functional>
#include <optional>

namespace velmora::im {

// What the conversation screen knows when it draws its rows.
struct ImChatRowContext
{
    std::optional<ImConversation> conversation;
    qint64 myUserId = 0;
    qint64 peerReadThroughId = 0;       // of the loaded message page; 0 when none
    std::optional<qsizetype> readLabelIndex;
    // The quote strip's author for a quoted sender id (0 when none).
    std::function<QString(qint64 senderId)> quoteAuthor;
    // The group's members, for the mention texts of members (none outside groups or before the
    // group's details have loaded).
    std::optional<QList<ImGroupMember>> members;
    // The label of the join button for a text holding a meeting invitation, or "".
    std::function<QString(const QString &text)> meetingJoinLabel;
    // What stored media paths resolve against: the service the client talks to; empty, the build's.
    QString mediaBaseUrl;
};

// One model per row: content read and URLs resolved (an unusable URL shows the content's stand-in), the
// captions and the read label on the row at the read-label index. Keys stay the same for the same
// message across builds: "id_<id>", else "cid_<client id>", a separator "time_" and the key after it.
QList<ImChatRow> imChatRowsOf(const QList<ImChatEntry> &lines, const ImChatRowContext &context);

} // namespace velmora::im
