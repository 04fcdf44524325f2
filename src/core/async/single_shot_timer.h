#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace velmora::async {

class Timer;

// One pending call after a delay on async::timeSource(): start() replaces what was pending, stop() forgets it. Both may
// be called from inside the callback itself (the timer being fired goes after this turn), and nothing runs once the
// owner of this object has destroyed it. Qt thread only.
class SingleShotTimer
{
public:
    SingleShotTimer();
    ~SingleShotTimer();
    SingleShotTimer(const SingleShotTimer &) = delete;
    SingleShotTimer &operator=(const SingleShotTimer &) = delete;

    void start(std::chrono::milliseconds delay, std::function<void()> fired);
    void stop();
    bool isActive() const;

private:
    std::unique_ptr<Timer> m_timer;
};

} // namespace velmora::async
