/*
 * Implements a move-only handle that runs its cancel function at most once, on cancel(),
 * destruction or assignment over it.
 */
#include "core/realtime/event_listeners.h"

#include <utility>

namespace velmora::realtime {

Registration::Registration(std::function<void()> cancel)
    : m_cancel(std::move(cancel))
{
}

// Emptied explicitly, because a moved-from std::function may still hold its target and would
// cancel twice.
Registration::Registration(Registration &&other) noexcept
    : m_cancel(std::exchange(other.m_cancel, nullptr))
{
}

Registration &Registration::operator=(Registration &&other) noexcept
{
    if (this != &other) {
        cancel();
        m_cancel = std::exchange(other.m_cancel, nullptr);
    }
    return *this;
}

Registration::~Registration()
{
    cancel();
}

void Registration::cancel()
{
    // Emptied before the call, so a nested cancel() finds nothing to run.
    if (const auto cancelNow = std::exchange(m_cancel, nullptr))
        cancelNow();
}

} // namespace velmora::realtime
