/*
 * Works out when a failed outbox entry is tried again, picks the entries that are due, and
 * prepares the mention ids sent with a text.
 */
#include "features/im/chat/outbox_rules.h"

#include <algorithm>

namespace velmora::im {

qint64 imOutboxRetryDelaySeconds(int failedAttempts)
{
    // The clamp keeps the shifted value between 1 and 16: a count of 3 gives 8, and 9 gives 16.
    const int exponent = std::clamp(failedAttempts, 0, 4);
    return std::min<qint64>(30, qint64(1) << exponent);
}

bool imMarkPendingFailed(QList<ImPendingLocal> &pending, const QString &clientMsgId, qint64 nowSeconds)
{
    for (ImPendingLocal &entry : pending) {
        if (entry.clientMsgId != clientMsgId)
            continue;
        // With retryCount 0, a failure at 1000 makes this 1 and the delay 2, so the retry falls
        // due at 1002.
        const qint64 attempts = entry.retryCount + 1;
        const qint64 delay = imOutboxRetryDelaySeconds(int(std::min<qint64>(attempts, 4)));
        entry = entry.copyWith(nowSeconds + delay, QStringLiteral("failed"), attempts);
        return true;
    }
    return false;
}

QList<ImPendingLocal> imPendingDueForRetry(const QList<ImPendingLocal> &pending, qint64 nowSeconds)
{
    QList<ImPendingLocal> due;
    for (const ImPendingLocal &entry : pending) {
        if (entry.status == QLatin1String("failed") && entry.nextRetryAt > 0 && entry.nextRetryAt <= nowSeconds)
            due.append(entry);
    }
    return due;
}

QList<qint64> imMentionIdsToSend(const QList<qint64> &userIds, std::optional<qint64> myUserId, bool mentionAll)
{
    if (mentionAll)
        return {};
    QList<qint64> ids;
    for (qint64 id : userIds) {
        if (id >= 1 && id != myUserId)
            ids.append(id);
    }
    // std::unique drops only neighbouring duplicates, so the sort has to come first.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

} // namespace velmora::im
