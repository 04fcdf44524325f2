/*
 * Suspends the caller on a single-shot timer owned by the coroutine frame, so it lives until its
 * timeout resumes the wait.
 */
#include "core/async/delay.h"

#include "core/async/time_source.h"

#include <QCoro/QCoroSignal>

namespace velmora::async {

QCoro::Task<> delay(std::chrono::milliseconds duration)
{
    std::unique_ptr<Timer> timer = timeSource().createTimer();
    timer->setSingleShot(true);
    timer->start(duration);
    co_await qCoro(timer.get(), &Timer::timeout);
}

} // namespace velmora::async
