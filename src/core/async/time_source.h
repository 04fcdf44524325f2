#pragma once

#include <QObject>

#include <chrono>
#include <memory>

namespace velmora::async {

// A timer created by a TimeSource. Behaves like a QTimer: single-shot or repeating, restartable.
class Timer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void start(std::chrono::milliseconds interval) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

    void setSingleShot(bool singleShot) { m_singleShot = singleShot; }
    bool isSingleShot() const { return m_singleShot; }

Q_SIGNALS:
    void timeout();

private:
    bool m_singleShot = false;
};

// Where the client gets the time and its timers from. The process uses the system's; tests install a
// manual one (tests/support/manual_time_source.h) so that waits of seconds run in no time.
class TimeSource
{
public:
    virtual ~TimeSource() = default;

    // Milliseconds since the Unix epoch, as the user's clock shows them; may jump.
    virtual qint64 wallMs() const = 0;
    // Microseconds since the Unix epoch on the same clock; a source that keeps milliseconds only
    // gives wallMs() * 1000.
    virtual qint64 wallUs() const { return wallMs() * 1000; }
    // Milliseconds on a clock that never goes back; only differences are meaningful.
    virtual qint64 monotonicMs() const = 0;
    virtual std::unique_ptr<Timer> createTimer() = 0;
};

// The time source in force: the system's unless a ScopedTimeSource replaced it.
TimeSource &timeSource();

// Installs a time source for its own lifetime (tests). Not thread-safe; GUI thread only.
class ScopedTimeSource
{
public:
    explicit ScopedTimeSource(TimeSource &source);
    ~ScopedTimeSource();
    ScopedTimeSource(const ScopedTimeSource &) = delete;
    ScopedTimeSource &operator=(const ScopedTimeSource &) = delete;

private:
    TimeSource *m_previous;
};

} // namespace velmora::async
