#pragma once

#include "core/async/worker_heap.h"

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <memory>
#include <utility>

namespace velmora::async {

// Runs `work` (returning R) on the global thread pool; the future carries its result. Await it from a
// coroutine with QCoro's QFuture support (make the future a named variable first).
template<typename R, typename F>
QFuture<R> runOnWorker(F work)
{
    keepWorkerHeapWarm();
    auto promise = std::make_shared<QPromise<R>>();
    QFuture<R> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
        promise->addResult(work());
        promise->finish();
    });
    return future;
}

} // namespace velmora::async
