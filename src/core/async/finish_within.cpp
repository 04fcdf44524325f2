/*
 * Races work against a timer over one shared result: the work completes it with true, the timeout
 * with false, and the first to come decides the answer.
 */
#include "core/async/finish_within.h"

#include "core/async/fire_and_forget.h"
#include "core/async/one_shot_result.h"
#include "core/async/time_source.h"

#include <QObject>

namespace velmora::async {

QCoro::Task<bool> waitWithin(std::shared_ptr<OneShotResult<bool>> done, std::chrono::milliseconds limit)
{
    if (done->isComplete())
        co_return true;
    auto timer = timeSource().createTimer();
    timer->setSingleShot(true);
    // The frame owns the timer, so when the work wins, the timer goes with the frame.
    QObject::connect(timer.get(), &Timer::timeout, timer.get(), [done] { done->complete(false); });
    timer->start(limit);
    auto awaiter = OneShotResult<bool>::wait(done);
    const bool finished = co_await awaiter;
    co_return finished;
}

QCoro::Task<bool> finishWithin(QCoro::Task<> task, std::chrono::milliseconds limit, const char *area)
{
    auto done = std::make_shared<OneShotResult<bool>>();
    fireAndForget(
        [](QCoro::Task<> running, std::shared_ptr<OneShotResult<bool>> finished) -> QCoro::Task<> {
            // Completing in a destructor covers both a normal end and an exception, which still
            // travels on to fireAndForget() for logging.
            struct Complete
            {
                std::shared_ptr<OneShotResult<bool>> result;
                ~Complete() { result->complete(true); }
            } complete{std::move(finished)};
            co_await std::move(running);
        }(std::move(task), done),
        area);
    auto waiting = waitWithin(std::move(done), limit);
    co_return co_await waiting;
}

} // namespace velmora::async
