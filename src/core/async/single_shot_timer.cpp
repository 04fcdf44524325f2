#include "core/async/single_shot_timer.h"

#include "core/async/time_source.h"

namespace velmora::async {

SingleShotTimer::SingleShotTimer() = default;

SingleShotTimer::~SingleShotTimer()
{
    stop();
}

void SingleShotTimer::start(std::chrono::milliseconds delay, std::function<void()> fired)
{
    stop();
    m_timer = timeSource().createTimer();
    m_timer->setSingleShot(true);
    Timer *timer = m_timer.get();
    QObject::connect(timer, &Timer::timeout, timer, [this, timer, fired = std::move(fired)] {
        // The callback may start or stop this object again: the timer that fired is let go of first.
        if (m_timer.get() != timer)
            return;
        stop();
        fired();
    });
    m_timer->start(delay);
}

void SingleShotTimer::stop()
{
    if (!m_timer)
        return;
    m_timer->stop();
    // May run inside the timer's own timeout, whose lambda (with its captures) must outlive this turn.
    m_timer.release()->deleteLater();
}

bool SingleShotTimer::isActive() const
{
    return m_timer && m_timer->isActive();
}

} // namespace velmora::async
