#pragma once

#include "core/async/time_source.h"

#include <QList>
#include <QPointer>

#include <chrono>

namespace velmora::testing {

// A time source that moves only when the test says so. advance() fires every timer that falls due, in
// order of its deadline, including timers started by the callbacks of earlier ones, and delivers the
// queued calls that those timers cause (coroutines resuming after a wait).
class ManualTimeSource final : public async::TimeSource
{
public:
    explicit ManualTimeSource(qint64 wallStartMs = 1'700'000'000'000);

    qint64 wallMs() const override { return m_wallMs; }
    qint64 monotonicMs() const override { return m_monotonicMs; }
    std::unique_ptr<async::Timer> createTimer() override;

    void advance(std::chrono::milliseconds by);
    // Moves the wall clock alone, as a user changing the system time does.
    void setWallMs(qint64 wallMs) { m_wallMs = wallMs; }
    int activeTimerCount() const;

private:
    friend class ManualTimer;
    qint64 m_wallMs;
    qint64 m_monotonicMs = 0;
    QList<QPointer<async::Timer>> m_timers;
};

} // namespace velmora::testing
