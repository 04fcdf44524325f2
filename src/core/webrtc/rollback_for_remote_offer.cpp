/*
 * Clears an unfinished negotiation by applying a rollback description; a std::exception from it
 * ends in the log, so the caller can go on to apply the remote offer.
 */
#include "core/webrtc/rollback_for_remote_offer.h"

#include "core/log/log.h"

namespace velmora::webrtc {

// Both parameters are taken by value, so the coroutine keeps its own copies across the wait.
QCoro::Task<> rollBackForRemoteOffer(PeerConnectionPtr pc, QString logArea)
{
    if (!pc)
        co_return;
    const SignalingState state = pc->signalingState();
    if (state == SignalingState::stable || state == SignalingState::haveLocalOffer)
        co_return;
    try {
        auto rollingBack = pc->setLocalDescription({SdpType::rollback, QString()});
        co_await rollingBack;
    } catch (const std::exception &failure) {
        log::write(logArea, u"rollback_failed", {{"error", failure.what()}});
    }
}

} // namespace velmora::webrtc
