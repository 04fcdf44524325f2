/*
 * Decides when a lost SFU transport calls for a restart. Each state report is stored, classified
 * and then used to start or stop one timer. When the timer fires, the stored states and the
 * owner's condition are checked again, because either may have changed since it was started.
 */
#include "core/webrtc/sfu_connectivity_recovery.h"

#include "core/async/time_source.h"

#include <QObject>

#include <utility>

namespace velmora::webrtc {

// An attempt in progress counts as healthy, so a move from disconnected to connecting calls off
// the pending restart.
SfuTransportReport classifySfuTransport(PeerConnectionState state)
{
    using S = PeerConnectionState;
    switch (state) {
    case S::connected:
    case S::connecting:
        return SfuTransportReport::healthy;
    case S::failed:
        return SfuTransportReport::failed;
    case S::closed:
        return SfuTransportReport::closed;
    case S::disconnected:
        return SfuTransportReport::disconnected;
    case S::newState:
        break;
    }
    return SfuTransportReport::other;
}

SfuTransportReport classifySfuTransport(IceConnectionState state)
{
    using S = IceConnectionState;
    switch (state) {
    case S::connected:
    case S::completed:
    case S::checking:
        return SfuTransportReport::healthy;
    case S::failed:
        return SfuTransportReport::failed;
    case S::closed:
        return SfuTransportReport::closed;
    case S::disconnected:
        return SfuTransportReport::disconnected;
    case S::newState:
        break;
    }
    return SfuTransportReport::other;
}

// Both functions must be set: they are called without a check, and an empty std::function throws.
SfuConnectivityRecovery::SfuConnectivityRecovery(std::function<bool()> armed, std::function<void()> restart)
    : m_armed(std::move(armed))
    , m_restart(std::move(restart))
{ }

SfuConnectivityRecovery::~SfuConnectivityRecovery() = default;

SfuTransportReport SfuConnectivityRecovery::report(PeerConnectionState state)
{
    m_lastConnectionState = state;
    const SfuTransportReport report = classifySfuTransport(state);
    react(report);
    return report;
}

SfuTransportReport SfuConnectivityRecovery::report(IceConnectionState state)
{
    m_lastIceConnectionState = state;
    const SfuTransportReport report = classifySfuTransport(state);
    react(report);
    return report;
}

void SfuConnectivityRecovery::react(SfuTransportReport report)
{
    // A report of "other" leaves a running timer alone, while failed and closed stop it, since
    // waiting no longer helps there.
    if (report == SfuTransportReport::disconnected)
        schedule();
    else if (report != SfuTransportReport::other)
        cancel();
}

void SfuConnectivityRecovery::hold(bool held)
{
    // Releasing the hold schedules nothing by itself; the next disconnected report does.
    m_held = held;
    if (held)
        cancel();
}

void SfuConnectivityRecovery::schedule()
{
    // Returning here leaves a timer that already runs untouched; its callback asks m_armed again
    // before restarting.
    if (m_held || !m_armed())
        return;
    m_timer.start(kDelay, [this] {
        if (transportDown() && m_armed())
            m_restart();
    });
}

void SfuConnectivityRecovery::cancel()
{
    m_timer.stop();
}

void SfuConnectivityRecovery::forget()
{
    // The timer goes together with the states, so nothing from the old connection can restart the
    // new one.
    cancel();
    m_lastConnectionState.reset();
    m_lastIceConnectionState.reset();
}

// One side up outweighs the other side's disconnect. With the peer connection last reported
// connected and ICE then disconnected, the timer starts, but pcUp is true when it fires and
// nothing restarts. A state not yet reported equals none of these values, so it counts as neither
// up nor disconnected.
bool SfuConnectivityRecovery::transportDown() const
{
    using Ice = IceConnectionState;
    using Pc = PeerConnectionState;
    const bool iceUp = m_lastIceConnectionState == Ice::connected || m_lastIceConnectionState == Ice::completed;
    const bool pcUp = m_lastConnectionState == Pc::connected;
    const bool anyDisconnected
        = m_lastIceConnectionState == Ice::disconnected || m_lastConnectionState == Pc::disconnected;
    return anyDisconnected && !iceUp && !pcUp;
}

} // namespace velmora::webrtc
