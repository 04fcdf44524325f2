/*
 * Counts down to ending a call and, beside that, polls inbound packet counts that can call the
 * countdown off. A disconnected report restarts the countdown; a healthy one starts the polling,
 * which needs a countdown already running. Both share a generation number, raised whenever a round
 * of polling begins or becomes void, so a reading still awaited from an earlier round changes
 * nothing.
 */
#include "features/im/application/call_engine/im_rtc_call_media_loss_watch.h"

#include "core/async/fire_and_forget.h"
#include "core/log/log.h"
#include "core/webrtc/sfu_traffic.h"
#include "features/im/application/call_engine/im_rtc_call_log_area.h"

namespace velmora::im {
std::shared_ptr<ImRtcCallMediaLossWatch> ImRtcCallMediaLossWatch::create(std::function<void()> lost)
{
    return std::shared_ptr<ImRtcCallMediaLossWatch>(new ImRtcCallMediaLossWatch(std::move(lost)));
}

ImRtcCallMediaLossWatch::ImRtcCallMediaLossWatch(std::function<void()> lost)
    : m_lost(std::move(lost))
{ }

void ImRtcCallMediaLossWatch::_scheduleMediaDisconnectHangupIfNeeded()
{
    ++m_generation;
    m_flowCheckTimer.stop();
    const std::weak_ptr<ImRtcCallMediaLossWatch> weak = weak_from_this();
    m_hangupTimer.start(kMediaLossHangupDelay, [weak] {
        if (const auto self = weak.lock()) {
            // Cleared before the callback, so pending() is already false inside it and a countdown
            // it starts is not stopped afterwards.
            self->_cancelMediaDisconnectHangupTimer();
            self->m_lost();
        }
    });
}

void ImRtcCallMediaLossWatch::startUnlessPending()
{
    // A running countdown keeps its deadline: a loss found at 40 s still ends the call at 75 s,
    // not at 115 s.
    if (!m_hangupTimer.isActive())
        _scheduleMediaDisconnectHangupIfNeeded();
}

void ImRtcCallMediaLossWatch::_cancelMediaDisconnectHangupTimer()
{
    ++m_generation;
    m_flowCheckTimer.stop();
    m_hangupTimer.stop();
    m_pc.reset();
}

void ImRtcCallMediaLossWatch::cancelOnceMediaFlows(webrtc::PeerConnectionPtr pc)
{
    if (!m_hangupTimer.isActive() || !pc)
        return;
    // The packets counted now are the mark; every look after the next interval compares with it.
    const quint64 generation = ++m_generation;
    m_pc = std::move(pc);
    // Counts from an earlier round or connection must not serve as the mark, or old packets could
    // pass for new ones.
    m_mark.reset();
    async::fireAndForget(lookForInboundMedia(generation), "im_rtc_media_flow");
    lookAgainLater(generation);
}

void ImRtcCallMediaLossWatch::lookAgainLater(quint64 generation)
{
    const std::weak_ptr<ImRtcCallMediaLossWatch> weak = weak_from_this();
    m_flowCheckTimer.start(kMediaFlowCheckInterval, [weak, generation] {
        const auto self = weak.lock();
        if (!self || generation != self->m_generation)
            return;
        async::fireAndForget(self->lookForInboundMedia(generation), "im_rtc_media_flow");
        self->lookAgainLater(generation);
    });
}

QCoro::Task<> ImRtcCallMediaLossWatch::lookForInboundMedia(quint64 generation)
{
    auto keep = shared_from_this();
    const webrtc::PeerConnectionPtr pc = m_pc;
    if (!pc)
        co_return;
    auto reading = webrtc::readSfuTraffic(pc, QString::fromUtf16(kImRtcCallLogArea));
    const webrtc::SfuTrafficCounts counts = co_await reading;
    if (generation != m_generation)
        co_return;
    const bool grew = m_mark && webrtc::sfuTrafficProgress(*m_mark, counts).media;
    // The mark moves with each look, so growth is measured between neighbouring looks: counts of
    // 100, 100 and 103 on one stream cancel at the third.
    m_mark = counts;
    if (grew) {
        log::write(kImRtcCallLogArea, u"media_flows_again");
        _cancelMediaDisconnectHangupTimer();
    }
}

} // namespace velmora::im
