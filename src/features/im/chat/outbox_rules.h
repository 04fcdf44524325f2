#pragma once

// Rules of the outbox that hold without a screen: the retry delays, failures and mentions.

#include "features/im/data/im_pending_local.h"

#include <QList>
#include <QString>

#include <optional>

namespace velmora::im {

// Seconds before the next automatic retry after the n-th failed attempt: 2, 4, 8, then 16 for good.
qint64 imOutboxRetryDelaySeconds(int failedAttempts);

// Marks the first entry with the client message id failed: one more failed attempt, the next retry
// due after the delay for that count. False when no entry has the id.
bool imMarkPendingFailed(QList<ImPendingLocal> &pending, const QString &clientMsgId, qint64 nowSeconds);

// The failed entries whose retry is due (a next retry time above 0 and not after now), in outbox order.
QList<ImPendingLocal> imPendingDueForRetry(const QList<ImPendingLocal> &pending, qint64 nowSeconds);

// The ids a text message mentions: of 1 or more, not mine, each once, ascending; none with mention-all.
QList<qint64> imMentionIdsToSend(const QList<qint64> &userIds, std::optional<qint64> myUserId, bool mentionAll);

} // namespace velmora::im
