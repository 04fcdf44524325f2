/*
 * Supplies the system's clocks and timers behind the replaceable TimeSource interface. One
 * process-wide pointer names the source in force; it starts at a static system source, and
 * ScopedTimeSource swaps it and later puts the previous one back, so nested scopes must end in
 * reverse order.
 */
#include "core/async/time_source.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>

#include <chrono>

namespace velmora::async {
namespace {

class SystemTimer final : public Timer
{
public:
    SystemTimer()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, &Timer::timeout);
    }

    void start(std::chrono::milliseconds interval) override
    {
        // The flag lives in the base class and reaches the QTimer only here, so a change made
        // while the timer runs waits for the next start.
        m_timer.setSingleShot(isSingleShot());
        m_timer.start(interval);
    }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

class SystemTimeSource final : public TimeSource
{
public:
    SystemTimeSource() { m_monotonic.start(); }

    qint64 wallMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
    qint64 wallUs() const override
    {
        const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
        return std::chrono::duration_cast<std::chrono::microseconds>(sinceEpoch).count();
    }
    qint64 monotonicMs() const override { return m_monotonic.elapsed(); }
    std::unique_ptr<Timer> createTimer() override { return std::make_unique<SystemTimer>(); }

private:
    QElapsedTimer m_monotonic;
};

// Returns the pointer by reference so that ScopedTimeSource can overwrite it; local statics make
// it ready at the first call.
TimeSource *&currentSource()
{
    static SystemTimeSource system;
    static TimeSource *current = &system;
    return current;
}

} // namespace

TimeSource &timeSource()
{
    return *currentSource();
}

ScopedTimeSource::ScopedTimeSource(TimeSource &source)
    : m_previous(currentSource())
{
    currentSource() = &source;
}

ScopedTimeSource::~ScopedTimeSource()
{
    currentSource() = m_previous;
}

} // namespace velmora::async
