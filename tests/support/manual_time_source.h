#pragma once

#include "core/async/time_source.h"

#include <QList>
#include <QPointer>

#include <chrono>
#include <memory>
#include <optional>

namespace velmora::testing {

// A time source that moves only when the test says so. advance() fires every timer that falls due, in
// order of its deadline, including timers started by the callbacks of earlier ones, and delivers the
// queued calls that those timers cause (coroutines resuming after a wait).
//
// Its timers may outlive it (a request of a client that has ended can still start one): they then keep
// the time it stopped at and never fire.
class ManualTimeSource final : public async::TimeSource
{
public:
    explicit ManualTimeSource(qint64 wallStartMs = 1'700'000'000'000);

    qint64 wallMs() const override { return m_wallMs; }
    qint64 monotonicMs() const override { return *m_monotonicMs; }
    std::unique_ptr<async::Timer> createTimer() override;

    void advance(std::chrono::milliseconds by);
    // Moves the wall clock alone, as a user changing the system time does.
    void setWallMs(qint64 wallMs) { m_wallMs = wallMs; }
    int activeTimerCount() const;
    // How long until the next active timer falls due; none while no timer runs.
    std::optional<std::chrono::milliseconds> nextDueIn() const;
    // How long until each active timer falls due, soonest first.
    QList<std::chrono::milliseconds> dueTimes() const;

private:
    qint64 m_wallMs;
    // Shared with the timers, which read it when they start.
    std::shared_ptr<qint64> m_monotonicMs = std::make_shared<qint64>(0);
    QList<QPointer<async::Timer>> m_timers;
};

} // namespace velmora::testing
