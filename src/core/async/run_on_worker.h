#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <memory>
#include <utility>

namespace velmora::async {

// The pool of one thread that runOnBulkWorker runs on.
QThreadPool &bulkWorkerPool();

// Runs `work` (returning R) on `pool`; the future carries its result. Await it from a coroutine with
// QCoro's QFuture support (make the future a named variable first).
template<typename R, typename F>
QFuture<R> runOnPool(QThreadPool &pool, F work)
{
    auto promise = std::make_shared<QPromise<R>>();
    QFuture<R> future = promise->future();
    promise->start();
    pool.start([promise, work = std::move(work)]() mutable {
        promise->addResult(work());
        promise->finish();
    });
    return future;
}

// Runs `work` (returning R) on the global thread pool.
template<typename R, typename F>
QFuture<R> runOnWorker(F work)
{
    return runOnPool<R>(*QThreadPool::globalInstance(), std::move(work));
}

// Runs `work` (returning R) on the one thread kept for work that builds results of megabytes (a large
// room's members), one piece of work after the other: one heap serves them all, whichever thread frees a
// result. On the global pool the work landed on any of several threads, each with a heap of its own, and
// each paid for touching that memory for the first time. (No allocator setting helps beyond that: one that
// kept freed memory made every large block of every thread a fresh mapping, and video frames dearer.)
template<typename R, typename F>
QFuture<R> runOnBulkWorker(F work)
{
    return runOnPool<R>(bulkWorkerPool(), std::move(work));
}

// Lets go of `value` on the bulk worker once the work under way there is over: the parts of a large
// answer are freed after its result is handed over, not on the way to it.
template<typename T>
void releaseOnBulkWorker(T value)
{
    bulkWorkerPool().start([value = std::move(value)] {});
}

} // namespace velmora::async
