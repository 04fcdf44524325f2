#pragma once

#include <QCoro/QCoroTask>

#include <exception>
#include <utility>

namespace velmora::async {

namespace detail {
void logTaskFailure(const char *area, std::exception_ptr failure) noexcept;
}

// The one way to start a coroutine that nobody awaits. Whatever it throws is caught and logged under
// `area`, so no exception escapes into the event loop.
//
// A coroutine that belongs to a widget checks its owner after every wait:
//     QPointer<ChatPage> self(this);
//     auto page = co_await repository.listMessages(id);
//     if (!self) co_return;  // the page was closed meanwhile
template<typename T>
void fireAndForget(QCoro::Task<T> task, const char *area)
{
    [](QCoro::Task<T> running, const char *where) -> QCoro::Task<> {
        try {
            co_await std::move(running);
        } catch (...) {
            detail::logTaskFailure(where, std::current_exception());
        }
    }(std::move(task), area);
}

} // namespace velmora::async
