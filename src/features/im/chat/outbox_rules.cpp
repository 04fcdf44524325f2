#include "features/im/chat/outbox_rules.h"

#include "core/async/time_source.h"

#include <QRandomGenerator>

#include <algorithm>

namespace velmora::im {

QString imClientMsgId(qint64 epochMicros, int random)
{
    return QString::number(epochMicros) + QLatin1Char('_') + QString::number(random);
}

QString imNewClientMsgId()
{
    return imClientMsgId(async::timeSource().wallMs() * 1000, int(QRandomGenerator::global()->bounded(99999)));
}

qint64 imOutboxRetryDelaySeconds(int failedAttempts)
{
    const int exponent = std::clamp(failedAttempts, 0, 4);
    return std::min<qint64>(30, qint64(1) << exponent);
}

} // namespace velmora::im
