#pragma once

#include "core/async/single_shot_timer.h"
#include "core/webrtc/rtc_types.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace velmora::webrtc {

// What a connection or ICE state report says of the transport to the SFU; both kinds mean the same.
enum class SfuTransportReport {
    healthy, // connecting, checking, connected, completed
    failed, // the transport is gone: the owner's recovery (a new socket) is due
    closed, // the connection was closed
    disconnected, // may come back by itself
    other, // new: says nothing yet
};

SfuTransportReport classifySfuTransport(PeerConnectionState state);
SfuTransportReport classifySfuTransport(IceConnectionState state);

// The connectivity recovery of one peer connection to the SFU, driven by its state reports: a disconnected report
// (re)starts a 2 s timer, every other report but "new" cancels it, and when it fires with the transport still down (the
// last report of either kind disconnected, neither up) `restart` runs. While held (the owner's application is in the
// background and looks at the connection again on its return) nothing is scheduled.
//
// Qt thread only; the timer comes from async::timeSource().
class SfuConnectivityRecovery
{
public:
    static constexpr std::chrono::milliseconds kDelay{2000};

    // `armed`: whether a recovery may be scheduled now (a remote description exists and the owner runs).
    SfuConnectivityRecovery(std::function<bool()> armed, std::function<void()> restart);
    ~SfuConnectivityRecovery();
    SfuConnectivityRecovery(const SfuConnectivityRecovery &) = delete;
    SfuConnectivityRecovery &operator=(const SfuConnectivityRecovery &) = delete;

    // Keeps the state, schedules or cancels the recovery, and says what the report meant.
    SfuTransportReport report(PeerConnectionState state);
    SfuTransportReport report(IceConnectionState state);
    // Holding cancels a recovery scheduled.
    void hold(bool held);
    void cancel();
    // A new connection: the states reported by the old one are forgotten, and a recovery scheduled cancelled.
    void forget();

private:
    void react(SfuTransportReport report);
    void schedule();
    bool transportDown() const;

    std::function<bool()> m_armed;
    std::function<void()> m_restart;
    std::optional<PeerConnectionState> m_lastConnectionState;
    std::optional<IceConnectionState> m_lastIceConnectionState;
    bool m_held = false;
    async::SingleShotTimer m_timer;
};

} // namespace velmora::webrtc
