/*
 * Suspends coroutines that await it while it is closed and resumes them in arrival order on
 * release; later awaits pass straight through.
 */
#pragma once

#include <coroutine>
#include <utility>
#include <vector>

namespace velmora::testing {

// Holds coroutines back until it is opened.
class TestGate
{
public:
    struct Awaiter
    {
        TestGate *gate;
        bool await_ready() const noexcept { return gate->open; }
        void await_suspend(std::coroutine_handle<> handle) { gate->waiting.push_back(handle); }
        void await_resume() const noexcept {}
    };
    Awaiter wait() { return Awaiter{this}; }

    void release()
    {
        // Set first, so that a coroutine resumed below does not suspend here again.
        open = true;
        for (auto handle : std::exchange(waiting, {}))
            handle.resume();
    }

    bool open = false;
    std::vector<std::coroutine_handle<>> waiting;
};

} // namespace velmora::testing
