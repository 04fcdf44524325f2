/*
 * Builds the list a conversation shows from three sources: the service's page, the replay cache
 * and the outbox. imBuildChatEntries drives the work: it merges page and cache, turns the messages
 * into rows while gathering their client message ids, drops the outbox entries those ids confirm,
 * and appends the remaining ones as rows. Rows pass through one separator inserter, so it sees
 * them in display order. The read label index and the scroll signature come last because they
 * depend on the finished rows and the cleaned outbox.
 */
#include "features/im/chat/message_rows.h"

#include "features/im/content/reply_payload.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace velmora::im {

namespace {

constexpr double kStickToBottomDistance = 120;

// The page's ids and client message ids, for telling cached messages from the page's.
struct RemoteIndex
{
    QSet<qint64> ids;
    QSet<QString> clientMsgIds;

    explicit RemoteIndex(const QList<ImMessage> &remote)
    {
        ids.reserve(remote.size());
        clientMsgIds.reserve(remote.size());
        for (const ImMessage &message : remote) {
            ids.insert(message.id);
            if (!message.clientMsgId.isEmpty())
                clientMsgIds.insert(message.clientMsgId);
        }
    }

    bool contains(const ImMessage &message) const
    {
        // An id of 1 or more decides alone: a message whose id the page lacks is absent even if
        // its client message id matches.
        if (message.id >= 1)
            return ids.contains(message.id);
        return !message.clientMsgId.isEmpty() && clientMsgIds.contains(message.clientMsgId);
    }
};

} // namespace

QList<ImMessage> imMergeRemoteAndReplayMessages(const QList<ImMessage> &remote, const QList<ImMessage> &replay)
{
    if (remote.isEmpty())
        return replay;
    QList<ImMessage> merged;
    merged.reserve(replay.size() + remote.size());
    // Keys "id_<id>" and "cid_<client id>" never meet, so each kind has its own map into `merged`.
    QHash<qint64, qsizetype> byId;
    QHash<QString, qsizetype> byClientId;
    byId.reserve(replay.size() + remote.size());
    const auto put = [&](const ImMessage &message) {
        // slot points at the map value that holds the message's position in merged; -1 marks a key
        // seen for the first time. The pointer stays valid because nothing is inserted into either
        // map before it is used.
        qsizetype *slot = nullptr;
        if (message.id >= 1) {
            auto it = byId.find(message.id);
            if (it == byId.end())
                it = byId.insert(message.id, -1);
            slot = &it.value();
        } else if (!message.clientMsgId.isEmpty()) {
            auto it = byClientId.find(message.clientMsgId);
            if (it == byClientId.end())
                it = byClientId.insert(message.clientMsgId, -1);
            slot = &it.value();
        } else {
            return;
        }
        if (*slot < 0) {
            *slot = merged.size();
            merged.append(message);
        } else {
            // Overwriting keeps the position of the first copy, which decides the order among
            // equal times after the stable sort.
            merged[*slot] = message;
        }
    };
    for (const ImMessage &message : replay)
        put(message);
    for (const ImMessage &message : remote)
        put(message);
    std::stable_sort(merged.begin(), merged.end(),
                     [](const ImMessage &a, const ImMessage &b) { return a.createdAt < b.createdAt; });
    return merged;
}

bool imContainsRemote(const QList<ImMessage> &remote, const ImMessage &message)
{
    return std::any_of(remote.begin(), remote.end(), [&message](const ImMessage &item) {
        if (message.id >= 1)
            return item.id == message.id;
        return !message.clientMsgId.isEmpty() && item.clientMsgId == message.clientMsgId;
    });
}

ImChatEntry imChatEntryFromMessage(const ImMessage &message, std::optional<qint64> myUserId, bool localReplay)
{
    ImChatEntry line;
    line.id = message.id;
    line.isMine = myUserId && *myUserId == message.senderId;
    line.createdAt = message.createdAt;
    line.clientMsgId = message.clientMsgId;
    line.isLocalReplay = localReplay;
    line.senderId = message.senderId;
    // A reply's mentions are taken from its payload, not from the message's own fields. The
    // members are moved out one by one, so the ones read further down are still intact.
    if (auto reply = imTryParseReplyPayload(message.content, message.contentType)) {
        line.body = std::move(reply->body);
        line.contentType = QStringLiteral("reply");
        line.replyToMessageId = reply->replyToMessageId;
        line.replySenderId = reply->replySenderId;
        line.replyContentType = std::move(reply->replyContentType);
        line.replyPreview = std::move(reply->replyPreview);
        line.mentionedUserIds = std::move(reply->mentionedUserIds);
        line.mentionAll = reply->mentionAll;
    } else {
        line.body = message.content;
        line.contentType = message.contentType;
        line.mentionedUserIds = message.mentionedUserIds;
        line.mentionAll = message.mentionAll;
    }
    return line;
}

ImChatEntry imChatEntryFromPending(const ImPendingLocal &entry, std::optional<qint64> myUserId)
{
    ImChatEntry line;
    // No id is set here, so these rows stay unconfirmed: they offer no quote, forward or recall
    // and cannot carry the read label.
    line.isMine = true;
    line.body = entry.content;
    line.createdAt = entry.createdAt;
    line.contentType = entry.contentType;
    line.clientMsgId = entry.clientMsgId;
    // A status that is neither of the two leaves both flags false.
    line.isPending = entry.status == QLatin1String("pending");
    line.isFailed = entry.status == QLatin1String("failed");
    line.senderId = myUserId;
    line.replyToMessageId = entry.quotedMessageId;
    line.replySenderId = entry.quotedSenderId;
    line.replyContentType = entry.quotedContentType;
    line.replyPreview = entry.quotedPreview;
    line.mentionedUserIds = entry.mentionedUserIds;
    line.mentionAll = entry.mentionAll;
    return line;
}

bool imRemoveConfirmedPending(QList<ImPendingLocal> &pending, const QList<ImChatEntry> &messageRows)
{
    if (pending.isEmpty())
        return false;
    QSet<QString> confirmed;
    for (const ImChatEntry &row : messageRows) {
        if (row.clientMsgId && !row.clientMsgId->isEmpty())
            confirmed.insert(*row.clientMsgId);
    }
    return pending.removeIf([&confirmed](const ImPendingLocal &entry) {
               return !entry.clientMsgId.isEmpty() && confirmed.contains(entry.clientMsgId);
           })
           > 0;
}

std::optional<qsizetype> imReadLabelIndex(const QList<ImChatEntry> &rows, const std::optional<ImConversation> &conversation)
{
    if (!conversation || conversation->isGroupConversation())
        return std::nullopt;
    // Walking from the end makes the first match the last row that qualifies.
    for (qsizetype i = rows.size() - 1; i >= 0; --i) {
        const ImChatEntry &row = rows.at(i);
        if (row.kind == ImMsgKind::text && row.isMine && !row.isPending && !row.isFailed && !row.isLocalReplay
            && row.id.value_or(0) >= 1)
            return i;
    }
    return std::nullopt;
}

QString imChatScrollSignature(qsizetype rowCount, const QList<ImMessage> &remote, const QList<ImPendingLocal> &pending)
{
    QString signature = QString::number(rowCount) + QLatin1Char('_')
                        + QString::number(remote.isEmpty() ? 0 : remote.last().id) + QLatin1Char('_');
    // The status is part of each item, so an entry going from pending to failed changes the
    // signature although the row count is the same. With 12 rows, a last id of 57 and one pending
    // entry "a" the result is "12_57_a:pending".
    for (qsizetype i = 0; i < pending.size(); ++i) {
        if (i > 0)
            signature += QLatin1Char('|');
        signature += pending.at(i).clientMsgId + QLatin1Char(':') + pending.at(i).status;
    }
    return signature;
}

bool imChatStickToBottom(double offset, double maxOffset)
{
    // With maxOffset 1000, an offset of 900 leaves 100 and sticks, while 880 leaves exactly 120
    // and does not.
    return maxOffset - offset < kStickToBottomDistance;
}

ImChatEntries imBuildChatEntries(const QList<ImMessage> &remote, const QList<ImMessage> &replay, QList<ImPendingLocal> &pending,
                                 std::optional<qint64> myUserId, const std::optional<ImConversation> &conversation,
                                 const ImChatClock &clock)
{
    const QList<ImMessage> merged = imMergeRemoteAndReplayMessages(remote, replay);
    // Hashed once, so the check for each merged message needs no scan of the page, as
    // imContainsRemote would.
    const RemoteIndex index(remote);
    ImChatEntries result;
    QList<ImChatEntry> &lines = result.entries;
    // A quarter extra leaves room for separators: 40 messages and outbox entries together reserve
    // 50 slots.
    lines.reserve(merged.size() + pending.size() + (merged.size() + pending.size()) / 4);
    ImChatSeparatorInserter inserter(clock);
    QSet<QString> confirmed;
    confirmed.reserve(merged.size());
    for (const ImMessage &message : merged) {
        if (!message.clientMsgId.isEmpty())
            confirmed.insert(message.clientMsgId);
        // With an empty page no row is flagged as replay, so cached messages can then carry the
        // read label.
        inserter.append(lines, imChatEntryFromMessage(message, myUserId, !remote.isEmpty() && !index.contains(message)));
    }

    // Entries the service has accepted show as message rows: they leave the outbox.
    result.pendingChanged = pending.removeIf([&confirmed](const ImPendingLocal &entry) {
        return !entry.clientMsgId.isEmpty() && confirmed.contains(entry.clientMsgId);
    }) > 0;
    // Outbox rows follow the messages whatever their creation time. std::as_const keeps the loop
    // from detaching the shared list.
    for (const ImPendingLocal &entry : std::as_const(pending))
        inserter.append(lines, imChatEntryFromPending(entry, myUserId));

    result.readLabelIndex = imReadLabelIndex(lines, conversation);
    result.scrollSignature = imChatScrollSignature(lines.size(), remote, pending);
    return result;
}

} // namespace velmora::im
