#pragma once

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

namespace velmora::async {

template<typename T>
class OneShotResult;

// Runs `task` and completes with true once it has finished, false when `limit` on the time source passed
// first. What the task throws counts as finished and is dropped (logged under `area`); a task that is
// still running at the limit goes on by itself and its outcome is dropped. For bounded waits whose
// failure the caller tolerates (a teardown, a courtesy request while a call ends).
QCoro::Task<bool> finishWithin(QCoro::Task<> task, std::chrono::milliseconds limit, const char *area);

// Completes with true once `done` is completed by someone else, false when `limit` passed first.
QCoro::Task<bool> waitWithin(std::shared_ptr<OneShotResult<bool>> done, std::chrono::milliseconds limit);

} // namespace velmora::async
