#pragma once

// Carrying what libwebrtc reports on its own threads to the Qt thread, and awaiting a library operation
// with a time limit. Internal to the plug-in.

#include "core/async/one_shot_result.h"
#include "core/async/time_source.h"
#include "core/platform/platform_exception.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QObject>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <variant>

namespace velmora::plugins {

// Runs `work` on the Qt thread on a later turn of its event loop. Callable from any thread; `work` must
// own copies of everything it uses.
inline void postToQt(std::function<void()> work)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

// The end of one library operation, settled from any thread and awaited on the Qt thread. The first
// settlement wins: a late answer after the time limit is dropped.
template<typename T>
class LibraryResult : public std::enable_shared_from_this<LibraryResult<T>>
{
public:
    using Outcome = std::variant<T, std::exception_ptr>;

    static std::shared_ptr<LibraryResult> make() { return std::make_shared<LibraryResult>(); }

    void resolve(T value) { settle(std::make_shared<Outcome>(std::in_place_index<0>, std::move(value))); }
    void reject(const QString &code, const QString &message)
    {
        settle(std::make_shared<Outcome>(std::in_place_index<1>,
                                         std::make_exception_ptr(platform::PlatformException(code, message))));
    }

    // Completes with the value, or throws the rejection, or PlatformException "timeout" once `limit` has
    // passed on the time source.
    QCoro::Task<T> result(QString operation, std::chrono::milliseconds limit)
    {
        auto self = this->shared_from_this();
        std::unique_ptr<async::Timer> timer = async::timeSource().createTimer();
        timer->setSingleShot(true);
        QObject::connect(timer.get(), &async::Timer::timeout, [self, operation] {
            self->m_result->complete(std::make_shared<Outcome>(
                std::in_place_index<1>,
                std::make_exception_ptr(platform::PlatformException(
                    QStringLiteral("timeout"), QStringLiteral("%1 did not complete in time").arg(operation)))));
        });
        timer->start(limit);
        auto awaiter = async::OneShotResult<std::shared_ptr<Outcome>>::wait(m_result);
        std::shared_ptr<Outcome> outcome = co_await awaiter;
        if (outcome->index() == 1)
            std::rethrow_exception(std::get<1>(*outcome));
        T value = std::get<0>(std::move(*outcome));
        co_return value;
    }

private:
    void settle(std::shared_ptr<Outcome> outcome)
    {
        postToQt([result = m_result, outcome] { result->complete(outcome); });
    }

    std::shared_ptr<async::OneShotResult<std::shared_ptr<Outcome>>> m_result =
        std::make_shared<async::OneShotResult<std::shared_ptr<Outcome>>>();
};

// The value of an operation that only completes (QCoro keeps a task's value beside std::monostate).
struct Done
{
};

// Time limits of library operations.
inline constexpr std::chrono::milliseconds kOperationLimit{10000};

} // namespace velmora::plugins
