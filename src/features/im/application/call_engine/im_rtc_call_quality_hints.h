#pragma once

#include "core/async/single_shot_timer.h"
#include "core/webrtc/peer_connection.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

namespace velmora::im {

// The sender hints of a video call: every video encoding capped at 2.5 Mbit/s and the resolution kept under load. At
// most two looks at the connection's senders, 500 ms after schedule() and, when the first found no video sender with
// encodings, 2200 ms after it. Failures are logged.
//
// Qt thread only; the waits come from async::timeSource(). Made with create(): its looks keep it alive.
class ImRtcCallQualityHints : public std::enable_shared_from_this<ImRtcCallQualityHints>
{
public:
    static std::shared_ptr<ImRtcCallQualityHints> create();

    // Looks at `pc` again from the start; a look pending for an earlier connection is forgotten.
    void schedule(webrtc::PeerConnectionPtr pc);
    void stop();

private:
    ImRtcCallQualityHints() = default;
    void lookAfter(std::chrono::milliseconds wait, int attempt);
    QCoro::Task<> _applyImRtcOutboundVideoQualityHints(webrtc::PeerConnectionPtr pc, int attempt);

    webrtc::PeerConnectionPtr m_pc;
    async::SingleShotTimer m_timer;
};

} // namespace velmora::im
