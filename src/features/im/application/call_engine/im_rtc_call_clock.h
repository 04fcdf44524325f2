#pragma once

#include "core/async/single_shot_timer.h"

#include <QtGlobal>

#include <functional>
#include <optional>

namespace velmora::im {

// A call's clock: when the other side's media first arrived (the call counts as answered from then, and the call log's
// length counts from then) and the time shown on the call screen, which for the caller includes the ringing. While it
// runs it ticks every second so the screen can show the time.
//
// Qt thread only; the ticks come from async::timeSource().
class ImRtcCallClock
{
public:
    explicit ImRtcCallClock(std::function<void()> tick);

    // The caller's clock starts as the call starts.
    void callStarted(bool caller);
    // The first remote media start the callee's clock.
    void remoteMediaArrived(bool caller);
    void stop();

    bool remoteMediaStarted() const { return m_remoteMediaStartedAtMs.has_value(); }
    // Monotonic milliseconds of the first remote media.
    std::optional<qint64> remoteMediaStartedAtMs() const { return m_remoteMediaStartedAtMs; }
    // Whole seconds shown on the clock; none before it starts.
    std::optional<qint64> shownDurationSeconds() const;

private:
    void _ensureCallDurationTicker();

    std::function<void()> m_tick;
    std::optional<qint64> m_remoteMediaStartedAtMs; // monotonic
    std::optional<qint64> m_callClockStartedAtMs; // monotonic
    bool m_stopped = false;
    async::SingleShotTimer m_durationTicker;
};

} // namespace velmora::im
