#pragma once

#include "core/async/single_shot_timer.h"
#include "core/webrtc/peer_connection.h"
#include "core/webrtc/sfu_traffic.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace velmora::im {

// The media-loss rule of a call: when no healthy report comes 75 s after the last disconnected one, the call ends. A
// transport that reports itself up may still carry nothing (an SFU that lost the call's media), so a healthy report
// cancels the rule only once packets arrive: the connection's incoming streams are counted then and every second
// after, and the rule goes when one of them grows (a stream made anew starts a new count).
//
// Qt thread only; the waits come from async::timeSource(). Made with create(): its looks keep it alive.
class ImRtcCallMediaLossWatch : public std::enable_shared_from_this<ImRtcCallMediaLossWatch>
{
public:
    static constexpr std::chrono::milliseconds kMediaLossHangupDelay{75000};
    static constexpr std::chrono::milliseconds kMediaFlowCheckInterval{1000};

    // `lost` runs when the rule ends the call.
    static std::shared_ptr<ImRtcCallMediaLossWatch> create(std::function<void()> lost);

    // A disconnected report: the 75 s start again.
    void _scheduleMediaDisconnectHangupIfNeeded();
    // Media were found lost: the 75 s run from now unless they run already.
    void startUnlessPending();
    // A healthy report of `pc`: the rule goes once packets arrive on it.
    void cancelOnceMediaFlows(webrtc::PeerConnectionPtr pc);
    void _cancelMediaDisconnectHangupTimer();
    bool pending() const { return m_hangupTimer.isActive(); }

private:
    explicit ImRtcCallMediaLossWatch(std::function<void()> lost);
    void lookAgainLater(quint64 generation);
    // One look at the inbound packets: the first sets the mark, a later one that finds more cancels the rule.
    QCoro::Task<> lookForInboundMedia(quint64 generation);

    std::function<void()> m_lost;
    async::SingleShotTimer m_hangupTimer;
    async::SingleShotTimer m_flowCheckTimer;
    webrtc::PeerConnectionPtr m_pc;
    // The counts of the last look; a stream's packets that grew since mean media arrive.
    std::optional<webrtc::SfuTrafficCounts> m_mark;
    quint64 m_generation = 0;
};

} // namespace velmora::im
