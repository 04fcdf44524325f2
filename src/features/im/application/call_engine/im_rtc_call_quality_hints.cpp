/*
 * Applies sender parameters to a connection's video tracks in a delayed look, with one retry.
 * schedule() stores the connection and arms the single timer; the look runs as a coroutine, and
 * its result decides whether a second is armed. The stored connection doubles as the validity
 * mark: once stop() clears it or schedule() replaces it, an earlier look arms nothing more.
 */
#include "features/im/application/call_engine/im_rtc_call_quality_hints.h"

#include "core/async/fire_and_forget.h"
#include "core/log/log.h"
#include "core/webrtc/rtp.h"
#include "features/im/application/call_engine/im_rtc_call_log_area.h"

namespace velmora::im {
namespace {

constexpr std::chrono::milliseconds kFirstLookDelay{500};
constexpr std::chrono::milliseconds kSecondLookDelay{2200};
constexpr int kMaxVideoBitrate = 2500000;

} // namespace

std::shared_ptr<ImRtcCallQualityHints> ImRtcCallQualityHints::create()
{
    return std::shared_ptr<ImRtcCallQualityHints>(new ImRtcCallQualityHints());
}

void ImRtcCallQualityHints::schedule(webrtc::PeerConnectionPtr pc)
{
    m_pc = std::move(pc);
    lookAfter(kFirstLookDelay, 0);
}

void ImRtcCallQualityHints::stop()
{
    m_timer.stop();
    m_pc.reset();
}

void ImRtcCallQualityHints::lookAfter(std::chrono::milliseconds wait, int attempt)
{
    const std::weak_ptr<ImRtcCallQualityHints> weak = weak_from_this();
    m_timer.start(wait, [weak, attempt] {
        if (const auto self = weak.lock(); self && self->m_pc)
            async::fireAndForget(self->_applyImRtcOutboundVideoQualityHints(self->m_pc, attempt),
                                 "im_rtc_quality_hints");
    });
}

QCoro::Task<> ImRtcCallQualityHints::_applyImRtcOutboundVideoQualityHints(webrtc::PeerConnectionPtr pc, int attempt)
{
    auto keep = shared_from_this();
    bool applied = false;
    try {
        for (const webrtc::RtpSenderPtr &sender : pc->senders()) {
            const webrtc::MediaStreamTrackPtr track = sender->track();
            if (!track || track->kind() != webrtc::MediaKind::video)
                continue;
            webrtc::RtpParameters parameters = sender->parameters();
            if (parameters.encodings.empty())
                continue;
            // The cap holds per encoding, not per sender: three encodings may together reach 7.5
            // Mbit/s.
            for (webrtc::RtpEncodingParameters &encoding : parameters.encodings)
                encoding.maxBitrate = kMaxVideoBitrate;
            parameters.degradationPreference = webrtc::DegradationPreference::maintainResolution;
            auto setting = sender->setParameters(parameters);
            co_await setting;
            // Reached only when the awaited call did not throw; a failure at the first video
            // sender leaves this false, so the retry follows errors too.
            applied = true;
        }
    } catch (const std::exception &failure) {
        log::write(kImRtcCallLogArea, u"quality_hints_failed", {{"error", failure.what()}});
    }
    // The second wait starts when the first look ends, so that look comes about 2700 ms after
    // schedule(), or later if the first was slow.
    if (!applied && attempt == 0 && m_pc == pc)
        lookAfter(kSecondLookDelay, 1);
}

} // namespace velmora::im
