/*
 * Turns elapsed time into a triangle wave and signals each new value to the views that follow it.
 * tick() computes the value from the clock and not from the previous one, so late ticks do not
 * shift the wave.
 */
#include "features/meeting/in_call/stage/meeting_speaking_pulse.h"

#include "core/async/time_source.h"

#include <QWidget>

namespace velmora::meeting {

MeetingSpeakingPulse::MeetingSpeakingPulse(QObject *parent)
    : QObject(parent)
{}

MeetingSpeakingPulse::~MeetingSpeakingPulse() = default;

qreal MeetingSpeakingPulse::valueAt(qint64 elapsedMs)
{
    const qint64 half = kHalfPeriod.count();
    // The second modulo keeps the phase in 0 to 1399 even for negative input: -100 becomes 1300,
    // which gives 100 / 700.
    const qint64 phase = ((elapsedMs % (2 * half)) + 2 * half) % (2 * half);
    return phase <= half ? qreal(phase) / half : qreal(2 * half - phase) / half;
}

void MeetingSpeakingPulse::repaintWhile(bool follow, MeetingSpeakingPulse *pulse, QWidget *view,
                                        QMetaObject::Connection &connection)
{
    follow = follow && pulse;
    if (follow == bool(connection))
        return;
    // With the view as context, the connection ends when the view is destroyed.
    if (follow)
        connection = connect(pulse, &MeetingSpeakingPulse::valueChanged, view, [view] { view->update(); });
    else
        disconnect(std::exchange(connection, {}));
}

void MeetingSpeakingPulse::setRunning(bool running)
{
    if (running == m_running)
        return;
    m_running = running;
    if (running) {
        if (!m_timer) {
            m_timer = async::timeSource().createTimer();
            connect(m_timer.get(), &async::Timer::timeout, this, &MeetingSpeakingPulse::tick);
        }
        m_startedMs = async::timeSource().monotonicMs();
        m_timer->start(kTick);
        return;
    }
    // Reached only when it was running, so the timer exists.
    m_timer->stop();
    if (m_value != 0) {
        // The last signal lets the followers repaint at rest.
        m_value = 0;
        Q_EMIT valueChanged(m_value);
    }
}

void MeetingSpeakingPulse::tick()
{
    const qreal value = valueAt(async::timeSource().monotonicMs() - m_startedMs);
    if (value == m_value)
        return;
    m_value = value;
    Q_EMIT valueChanged(m_value);
}

} // namespace velmora::meeting
