#pragma once

// Rules of the outbox that hold without a screen: the client message id and the retry delays.

#include <QString>

namespace velmora::im {

// "<epoch microseconds>_<random>", the random part at least 0 and below 99999 (decimal, no padding).
QString imClientMsgId(qint64 epochMicros, int random);
// A new id from the time source's clock and a fresh random number.
QString imNewClientMsgId();

// Seconds before the next automatic retry after the n-th failed attempt: 2, 4, 8, then 16 for good.
qint64 imOutboxRetryDelaySeconds(int failedAttempts);

} // namespace velmora::im
