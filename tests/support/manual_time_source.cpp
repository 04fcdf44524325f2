/*
 * Simulates time for tests: timers keep absolute deadlines on a monotonic count shared with their
 * source, and advance() steps that count from deadline to deadline, firing timers by hand. Callers
 * own the timers; the source just tracks them through QPointers, which turn null when a timer is
 * destroyed. The wall clock moves by the same steps but may be set apart from the count.
 */
#include "support/manual_time_source.h"

#include <QCoreApplication>

#include <algorithm>
#include <limits>

namespace velmora::testing {

class ManualTimer final : public async::Timer
{
public:
    explicit ManualTimer(std::shared_ptr<const qint64> monotonicMs)
        : m_monotonicMs(std::move(monotonicMs))
    {
    }

    void start(std::chrono::milliseconds interval) override
    {
        // A negative interval counts as zero, which falls due at the next advance(), even one of 0
        // ms.
        m_interval = std::max<qint64>(0, interval.count());
        m_deadline = *m_monotonicMs + m_interval;
        m_active = true;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }

    qint64 deadline() const { return m_deadline; }

    void fire()
    {
        // State is settled before the signal, so a handler can stop or restart the timer. A
        // repeating timer counts from its old deadline, and the minimum of 1 ms keeps a zero
        // interval from holding advance() in its loop forever.
        if (isSingleShot())
            m_active = false;
        else
            m_deadline += std::max<qint64>(1, m_interval);
        Q_EMIT timeout();
    }

private:
    std::shared_ptr<const qint64> m_monotonicMs;
    qint64 m_interval = 0;
    qint64 m_deadline = 0;
    bool m_active = false;
};

ManualTimeSource::ManualTimeSource(qint64 wallStartMs)
    : m_wallMs(wallStartMs)
{
}

std::unique_ptr<async::Timer> ManualTimeSource::createTimer()
{
    auto timer = std::make_unique<ManualTimer>(m_monotonicMs);
    m_timers.append(timer.get());
    return timer;
}

void ManualTimeSource::advance(std::chrono::milliseconds by)
{
    qint64 &monotonicMs = *m_monotonicMs;
    const qint64 target = monotonicMs + by.count();
    for (;;) {
        // Coroutines waiting on a timer resume through queued calls; let them run (and start their
        // next timers) before looking for the next timer due.
        QCoreApplication::sendPostedEvents();
        // Entries of destroyed timers go first, as the search below uses the pointers unchecked.
        m_timers.removeAll(nullptr);
        ManualTimer *next = nullptr;
        qint64 nextDeadline = std::numeric_limits<qint64>::max();
        for (const QPointer<async::Timer> &timer : std::as_const(m_timers)) {
            auto *manual = static_cast<ManualTimer *>(timer.data());
            // With timers at 30 and 50, advancing from 0 by 40 fires the first at 30 and leaves
            // the second 10 ms. On equal deadlines the timer created earlier wins.
            if (manual->isActive() && manual->deadline() <= target && manual->deadline() < nextDeadline) {
                next = manual;
                nextDeadline = manual->deadline();
            }
        }
        if (!next)
            break;
        // The wall step is computed from the old count, so it must precede the assignment. Adding
        // a difference preserves any offset made by setWallMs().
        m_wallMs += nextDeadline - monotonicMs;
        monotonicMs = nextDeadline;
        next->fire();
    }
    m_wallMs += target - monotonicMs;
    monotonicMs = target;
    QCoreApplication::sendPostedEvents();
}

int ManualTimeSource::activeTimerCount() const
{
    // Null entries can remain here, because they are purged only in advance().
    return int(std::count_if(m_timers.cbegin(), m_timers.cend(),
                             [](const QPointer<async::Timer> &timer) { return timer && timer->isActive(); }));
}

QList<std::chrono::milliseconds> ManualTimeSource::dueTimes() const
{
    QList<std::chrono::milliseconds> due;
    for (const QPointer<async::Timer> &timer : m_timers) {
        if (timer && timer->isActive())
            due.append(std::chrono::milliseconds(static_cast<const ManualTimer *>(timer.data())->deadline()
                                                 - *m_monotonicMs));
    }
    std::sort(due.begin(), due.end());
    return due;
}

std::optional<std::chrono::milliseconds> ManualTimeSource::nextDueIn() const
{
    const QList<std::chrono::milliseconds> due = dueTimes();
    if (due.isEmpty())
        return std::nullopt;
    return due.first();
}

} // namespace velmora::testing
