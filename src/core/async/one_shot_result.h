#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

namespace velmora::async {

// Resumes a suspended coroutine on a later turn of the event loop, never inside the caller.
inline void resumeLater(std::coroutine_handle<> waiter)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
}

// A value that arrives once (a popped page's result, a closed modal's answer) and the one coroutine
// waiting for it. The first completion wins; the waiter resumes on a later turn, so the code after its
// co_await never runs inside the click that produced the value.
//
//     auto result = std::make_shared<OneShotResult<std::any>>();
//     auto awaiter = OneShotResult<std::any>::wait(result);   // a named awaiter
//     co_return co_await awaiter;
template<typename T>
class OneShotResult
{
public:
    void complete(T value)
    {
        if (m_value)
            return;
        m_value = std::move(value);
        if (auto waiter = std::exchange(m_waiter, {}))
            resumeLater(waiter);
    }

    bool isComplete() const { return m_value.has_value(); }

    class Awaiter
    {
    public:
        explicit Awaiter(std::shared_ptr<OneShotResult> result)
            : m_result(std::move(result))
        {
        }
        bool await_ready() const noexcept { return m_result->m_value.has_value(); }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { m_result->m_waiter = waiter; }
        T await_resume() { return std::move(*m_result->m_value); }

    private:
        std::shared_ptr<OneShotResult> m_result;
    };

    static Awaiter wait(std::shared_ptr<OneShotResult> result) { return Awaiter(std::move(result)); }

private:
    std::optional<T> m_value;
    std::coroutine_handle<> m_waiter;
};

} // namespace velmora::async
