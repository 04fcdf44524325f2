#pragma once

#include "features/im/data/im_message.h"
#include "features/im/data/im_pending_local.h"

#include "core/state/providers.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

namespace velmora::im {

// The folder that holds the message caches and outboxes of every account used on this machine, a
// folder per user id: "im_local" in the application's local data folder. Tests point it elsewhere.
QString defaultImLocalCacheFolder();
extern const state::Provider<QString> imLocalCacheFolderProvider;

// What a conversation screen shows before the service answers: the replay cache (the last messages
// seen) and the outbox (messages sent but not accepted yet) of each conversation, for one signed-in
// user. Each list is one JSON array file, "<user id>/replay_<conversation id>.json" and
// "<user id>/pending_<conversation id>.json", replaced whole and atomically, so saving one
// conversation never rewrites another and a second account never sees the first one's messages.
//
// The store keeps nothing itself (storage::QueuedFileWriter does): any number of stores over the same
// folder behave as one, and a load sees a save at once, before it reaches the disk. Without a user
// (an id of 0 or less) loads are empty and saves store nothing. GUI thread only.
//
// A message whose content is longer than kMaxInlineContent is kept in the cache file with its content
// cut to that many UTF-16 code units (one fewer rather than split a surrogate pair), and whole in
// "<user id>/replay_<conversation id>_long.json" beside it: opening a chat reads and decodes only what
// it shows at first (a long text shows its start), and the whole texts follow from a worker thread.
//
// Only a regular file of at most kMaxFileBytes is read: anything else in a file's place (a FIFO, a
// link to a device, a huge file) reads as an empty list and is moved aside to "<file>.damaged".
class ImReplayStore
{
public:
    static constexpr qsizetype kMaxCachedMessages = 200;
    static constexpr qsizetype kMaxPendingEntries = 100;
    static constexpr qint64 kPendingMaxAgeSeconds = 604'800; // seven days
    // Four times what one page of messages may take on the wire (the HTTP client's response limit).
    static constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;
    static constexpr qsizetype kMaxInlineContent = 16'384;

    ImReplayStore(QString folder, qint64 userId);

    // Keeps the last 200 messages (the newest, for an oldest-first list), fewer when they would take
    // more than kMaxFileBytes. Throws storage::FileWriteError when the file cannot be written.
    QCoro::Task<> save(qint64 conversationId, const QList<ImMessage> &messages) const;
    // The cached messages in stored order, long contents cut; empty when there are none or the file
    // cannot be read as messages (the file is then left as it is).
    QList<ImMessage> load(qint64 conversationId) const;
    // The cached messages whose contents load() gives cut, whole, in stored order: read and decoded on
    // a worker thread. Empty when there are none or the file cannot be read as messages.
    QCoro::Task<QList<ImMessage>> loadLongMessages(qint64 conversationId) const;
    // True when load() may have cut the message's content.
    static bool mayBeCut(const ImMessage &message);

    // Keeps the entries with a client message id that are at most seven days old (by the time
    // source's wall clock; entries from the future stay), then the last 100 of them. The file is in
    // place (written and renamed) when the call returns; the task completes once it is flushed to
    // disk. Throws storage::FileWriteError when the file cannot be written or would take more than
    // kMaxFileBytes.
    QCoro::Task<> savePending(qint64 conversationId, const QList<ImPendingLocal> &entries) const;
    // The stored entries with a client message id that are at most seven days old, however many;
    // empty when the file cannot be read as entries.
    QList<ImPendingLocal> loadPending(qint64 conversationId) const;

    // Removes the conversation's cache (with its long contents), then its outbox. Throws storage::FileWriteError when a file
    // cannot be removed.
    QCoro::Task<> clearConversationLocalCache(qint64 conversationId) const;

    QString replayFilePath(qint64 conversationId) const;
    QString pendingFilePath(qint64 conversationId) const;
    QString longContentsFilePath(qint64 conversationId) const;

private:
    QString m_userFolder; // empty without a user
};

} // namespace velmora::im
