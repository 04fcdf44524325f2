#pragma once

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace velmora::testing {

// Runs the event loop until `task` completes and gives its result or rethrows its failure. Unlike
// QCoro::waitFor, a failure does not leave the loop running for ever; and a task that never completes
// fails the wait after `timeout`.
template<typename T>
T waitFor(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    // Shared with the coroutine, which may outlive this call when the wait times out.
    struct Outcome
    {
        QEventLoop loop;
        bool done = false;
        std::exception_ptr failure;
        std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> result{};
    };
    auto outcome = std::make_shared<Outcome>();
    [](QCoro::Task<T> running, std::shared_ptr<Outcome> out) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>)
                co_await std::move(running);
            else
                out->result.emplace(co_await std::move(running));
        } catch (...) {
            out->failure = std::current_exception();
        }
        out->done = true;
        out->loop.quit();
    }(std::move(task), outcome);
    if (!outcome->done) {
        QTimer::singleShot(timeout, &outcome->loop, [&loop = outcome->loop] { loop.quit(); });
        outcome->loop.exec();
    }
    if (!outcome->done)
        throw std::runtime_error("the awaited task did not complete in time");
    if (outcome->failure)
        std::rethrow_exception(outcome->failure);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome->result);
}

} // namespace velmora::testing
