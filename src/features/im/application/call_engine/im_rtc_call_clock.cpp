/*
 * Keeps two monotonic start marks, each set once, and a one-second ticker that rearms itself. The
 * shown time counts from the call's start for the caller and from the first remote media for the
 * callee.
 */
#include "features/im/application/call_engine/im_rtc_call_clock.h"

#include "core/async/time_source.h"

#include <algorithm>

namespace velmora::im {

ImRtcCallClock::ImRtcCallClock(std::function<void()> tick)
    : m_tick(std::move(tick))
{ }

void ImRtcCallClock::callStarted(bool caller)
{
    if (!caller || m_callClockStartedAtMs || m_stopped)
        return;
    m_callClockStartedAtMs = async::timeSource().monotonicMs();
    _ensureCallDurationTicker();
}

void ImRtcCallClock::remoteMediaArrived(bool caller)
{
    if (m_stopped)
        return;
    if (!m_remoteMediaStartedAtMs)
        m_remoteMediaStartedAtMs = async::timeSource().monotonicMs();
    if (!caller && !m_callClockStartedAtMs)
        m_callClockStartedAtMs = m_remoteMediaStartedAtMs;
    _ensureCallDurationTicker();
}

void ImRtcCallClock::stop()
{
    m_stopped = true;
    m_durationTicker.stop();
}

std::optional<qint64> ImRtcCallClock::shownDurationSeconds() const
{
    if (!m_callClockStartedAtMs)
        return std::nullopt;
    // Whole seconds, rounded down: 1999 ms after the start still shows 1.
    return std::max<qint64>(0, (async::timeSource().monotonicMs() - *m_callClockStartedAtMs) / 1000);
}

void ImRtcCallClock::_ensureCallDurationTicker()
{
    // Both entry points call this, so an active ticker is left alone and its rhythm is not
    // restarted.
    if (m_stopped || !m_callClockStartedAtMs || m_durationTicker.isActive())
        return;
    m_durationTicker.start(std::chrono::seconds(1), [this] {
        // Rearmed before m_tick() so that a stop() made from within the tick also cancels the next
        // one.
        _ensureCallDurationTicker();
        m_tick();
    });
}

} // namespace velmora::im
