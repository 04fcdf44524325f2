#pragma once

#include <QCoro/QCoroTask>

#include <chrono>

namespace velmora::async {

// Completes after `duration` on the time source in force (so tests can advance it by hand).
QCoro::Task<> delay(std::chrono::milliseconds duration);

} // namespace velmora::async
