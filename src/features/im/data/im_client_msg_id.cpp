/*
 * Makes message ids from a strictly increasing microsecond value and a random number. Uniqueness
 * within the process rests on the time part alone.
 */
#include "features/im/data/im_client_msg_id.h"

#include "core/async/time_source.h"

#include <QRandomGenerator>

#include <algorithm>
#include <atomic>

namespace velmora::im {
namespace {

qint64 nextIdMicros(qint64 clockMicros)
{
    // Shared by all threads of the process; it holds the last time part handed out.
    static std::atomic<qint64> last{0};
    qint64 previous = last.load();
    qint64 next = 0;
    do {
        // With a last value of 1000 and a clock at 990, this gives 1001. If another thread changes
        // `last` first, the failed exchange reloads `previous` and the value is computed again.
        next = std::max(clockMicros, previous + 1);
    } while (!last.compare_exchange_weak(previous, next));
    return next;
}

} // namespace

QString imClientMsgId(qint64 epochMicros, int random)
{
    return QString::number(epochMicros) + QLatin1Char('_') + QString::number(random);
}

QString imNewClientMsgId()
{
    return imClientMsgId(nextIdMicros(async::timeSource().wallUs()), int(QRandomGenerator::global()->bounded(99999)));
}

} // namespace velmora::im
