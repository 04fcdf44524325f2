#pragma once

#include <QObject>

class QWidget;

#include <chrono>
#include <memory>

namespace velmora::async {
class Timer;
}

namespace velmora::meeting {

// The one speaking pulse the stage's speaking tiles share: while anybody speaks, a value that runs from 0
// to 1 in 700 ms and back in 700 ms, over and over; at rest 0. It ticks on the time source (async), about
// once per display frame, and only while running.
class MeetingSpeakingPulse : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kHalfPeriod{700};
    static constexpr std::chrono::milliseconds kTick{16};

    explicit MeetingSpeakingPulse(QObject *parent = nullptr);
    ~MeetingSpeakingPulse() override;

    // Runs while somebody speaks; stopping rests the value at 0.
    void setRunning(bool running);
    bool running() const { return m_running; }
    qreal value() const { return m_value; }

    // Repaints `view` on every change of the pulse while `follow` holds, through `connection` (the view's
    // own, so that following twice never connects twice).
    static void repaintWhile(bool follow, MeetingSpeakingPulse *pulse, QWidget *view, QMetaObject::Connection &connection);

    // The triangle wave at `elapsedMs` since the start: 0 at 0, 1 at 700, 0 again at 1400.
    static qreal valueAt(qint64 elapsedMs);

Q_SIGNALS:
    void valueChanged(qreal value);

private:
    void tick();

    std::unique_ptr<async::Timer> m_timer;
    qint64 m_startedMs = 0;
    qreal m_value = 0;
    bool m_running = false;
};

} // namespace velmora::meeting
