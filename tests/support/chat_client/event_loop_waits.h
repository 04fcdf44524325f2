#pragma once

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace velmora::testing {

// Nanoseconds on the system's monotonic clock, comparable between processes of one machine.
std::int64_t monotonicNs();

// Completes once `done` holds, checked now and every time the event loop is about to sleep, with
// the monotonic time at which it was first seen to hold; none after `timeout` (on the real clock,
// whatever time source the client uses).
QCoro::Task<std::optional<std::int64_t>> waitUntil(std::function<bool()> done, std::chrono::milliseconds timeout);

// Lets the event loop run for `duration` on the real clock.
QCoro::Task<> pause(std::chrono::milliseconds duration);

// Ends every wait and pause under way as if its time were up (on a later turn, never inside this call), and
// every later one as soon as it begins: the process is quitting, and what still waits must unwind instead
// of holding it.
void endAllWaits();

} // namespace velmora::testing
