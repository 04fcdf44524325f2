#pragma once

// The entries of a conversation's timeline, built from the service's page, the local replay cache
// and the outbox: merge, rows, outbox clean-up, time separators, the row that carries the read label
// and the signature that tells the list when to check its scroll position.

#include "features/im/chat/im_chat_entry.h"
#include "features/im/chat/time_separators.h"
#include "features/im/data/im_conversation.h"
#include "features/im/data/im_message.h"
#include "features/im/data/im_pending_local.h"

#include <QList>
#include <QString>

#include <optional>

namespace velmora::im {

// With an empty page, the cache exactly as loaded. Otherwise the cached messages, then the page's,
// keyed by id (1 or more) or else by client message id, a page message replacing the cached copy in
// its place; messages without either are left out. Then ordered by time, oldest first (equal times
// keep their merged order).
QList<ImMessage> imMergeRemoteAndReplayMessages(const QList<ImMessage> &remote, const QList<ImMessage> &replay);

// True when the page holds the message: by id when it has one (1 or more), else by client message id.
bool imContainsRemote(const QList<ImMessage> &remote, const ImMessage &message);

// A message's row; a readable reply shows its own text with the quote's fields and "reply" as type.
ImChatEntry imChatEntryFromMessage(const ImMessage &message, std::optional<qint64> myUserId, bool localReplay);
// An outbox entry's row: mine, pending or failed by its status.
ImChatEntry imChatEntryFromPending(const ImPendingLocal &entry, std::optional<qint64> myUserId);

// Removes the outbox entries whose client message id appears on a message row; true when any went.
bool imRemoveConfirmedPending(QList<ImPendingLocal> &pending, const QList<ImChatEntry> &messageRows);

// The row that shows "已读"/"未读": in a known one-to-one conversation, the last row that is my own
// confirmed message (an id, not pending, failed or from the cache only). None in groups.
std::optional<qsizetype> imReadLabelIndex(const QList<ImChatEntry> &rows, const std::optional<ImConversation> &conversation);

// "<row count>_<id of the page's last message or 0>_<client message id>:<status>|...".
QString imChatScrollSignature(qsizetype rowCount, const QList<ImMessage> &remote, const QList<ImPendingLocal> &pending);

// True when the list is closer than 120 px to its end and follows new rows.
bool imChatStickToBottom(double offset, double maxOffset);

struct ImChatEntries
{
    QList<ImChatEntry> entries;        // separators included
    bool pendingChanged = false;       // the outbox lost confirmed entries and must be stored again
    std::optional<qsizetype> readLabelIndex;
    QString scrollSignature;
};

// One build of the list: merge, message rows, outbox clean-up (in place), outbox rows at the end,
// separators, read label and scroll signature.
ImChatEntries imBuildChatEntries(const QList<ImMessage> &remote, const QList<ImMessage> &replay, QList<ImPendingLocal> &pending,
                                 std::optional<qint64> myUserId, const std::optional<ImConversation> &conversation,
                                 const ImChatClock &clock);

} // namespace velmora::im
