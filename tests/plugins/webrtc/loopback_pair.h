/*
 * Connects two peer connections of one plug-in inside a single process, with the signalling done
 * by direct calls instead of a server. The constructor creates both ends and wires each one's
 * candidates to the other; `negotiate` then carries an offer across and an answer back. Candidates
 * and descriptions travel separately, so each direction has a ready flag and a list that holds
 * early candidates until the remote description is set. Tracks are added to the caller before
 * `negotiate`, as the offer describes what it has at that time, and they show up in
 * `calleeTracks`.
 */
#pragma once

// Two peer connections of one WebRTC plug-in, negotiated with each other in the process, candidates
// trickled across (held until the other side has a remote description, as the engines do). Everything
// goes through the plug-in interface.

#include "core/async/fire_and_forget.h"
#include "core/webrtc/webrtc_plugin.h"
#include "core/webrtc/peer_connection.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace velmora::testing {

// Must stay where it was built: the event handlers keep references to its members and its `this`
// pointer, and a copy or a move would not update them.
class LoopbackPair
{
public:
    explicit LoopbackPair(platform::WebRtcPlugin &plugin)
        : caller(plugin.createPeerConnection({}))
        , callee(plugin.createPeerConnection({}))
    {
        // Called in the constructor's body, when all the members that the handlers refer to exist.
        // Each direction gets the list and the flag of its receiving side.
        wire(caller, callee, m_toCallee, m_calleeReady, m_callerCandidates);
        wire(callee, caller, m_toCaller, m_callerReady, m_calleeCandidates);
        callee->events.onTrack = [this](const webrtc::TrackEvent &event) { calleeTracks.push_back(event); };
    }

    // Offer from the caller, answer from the callee.
    QCoro::Task<void> negotiate(webrtc::OfferOptions options = {})
    {
        // (Named tasks: GCC 12 may destroy a temporary inside co_await twice.)
        auto creatingOffer = caller->createOffer(options);
        const webrtc::SessionDescription offer = co_await std::move(creatingOffer);
        auto settingOffer = caller->setLocalDescription(offer);
        co_await std::move(settingOffer);
        // Kept only once the caller has accepted it, so a failed `setLocalDescription` leaves the
        // offer of the round before.
        lastOffer = offer;
        auto receivingOffer = callee->setRemoteDescription(offer);
        co_await std::move(receivingOffer);
        // Set before the held candidates are drained: one that arrives while `drain` is suspended
        // then goes straight across instead of into a list that nobody empties again. The flag
        // stays set, so candidates of a later negotiation are never held.
        m_calleeReady = true;
        auto drainingCallee = drain(callee, m_toCallee);
        co_await std::move(drainingCallee);
        auto creatingAnswer = callee->createAnswer();
        const webrtc::SessionDescription answer = co_await std::move(creatingAnswer);
        auto settingAnswer = callee->setLocalDescription(answer);
        co_await std::move(settingAnswer);
        lastAnswer = answer;
        auto receivingAnswer = caller->setRemoteDescription(answer);
        co_await std::move(receivingAnswer);
        // The caller becomes ready only now, since its remote description is the answer; the
        // callee's early candidates waited until here.
        m_callerReady = true;
        auto drainingCaller = drain(caller, m_toCaller);
        co_await std::move(drainingCaller);
    }

    bool connected() const
    {
        return caller->connectionState() == webrtc::PeerConnectionState::connected
               && callee->connectionState() == webrtc::PeerConnectionState::connected;
    }

    // Candidate lines each side reported.
    const QStringList &callerCandidates() const { return m_callerCandidates; }

    webrtc::PeerConnectionPtr caller;
    webrtc::PeerConnectionPtr callee;
    std::vector<webrtc::TrackEvent> calleeTracks;
    // The descriptions of the last negotiation, each set on its own side.
    std::optional<webrtc::SessionDescription> lastOffer;
    std::optional<webrtc::SessionDescription> lastAnswer;

private:
    static void wire(const webrtc::PeerConnectionPtr &from, const webrtc::PeerConnectionPtr &to,
                     std::vector<webrtc::IceCandidate> &held, const bool &ready, QStringList &lines)
    {
        // A weak pointer, because each connection's handler refers to the other one. Two strong
        // pointers would form a ring and neither connection would ever be freed.
        std::weak_ptr<webrtc::PeerConnection> target = to;
        from->events.onIceCandidate = [target, &held, &ready, &lines](const std::optional<webrtc::IceCandidate> &candidate) {
            // No candidate marks the end of gathering; there is nothing to pass across.
            if (!candidate)
                return;
            // Recorded before the checks below, so the list also has candidates that are held back
            // or find no peer.
            lines.append(candidate->candidate);
            auto peer = target.lock();
            if (!peer)
                return;
            if (ready)
                async::fireAndForget(peer->addIceCandidate(*candidate), "test");
            else
                held.push_back(*candidate);
        };
    }

    // Adds the held candidates one after the other in the order they arrived. `to` is taken by
    // value, so the connection stays alive while the coroutine is suspended.
    static QCoro::Task<void> drain(webrtc::PeerConnectionPtr to, std::vector<webrtc::IceCandidate> &held)
    {
        // The list is emptied in one step and a local copy is walked, so a candidate added to
        // `held` during a `co_await` cannot invalidate the loop.
        const std::vector<webrtc::IceCandidate> candidates = std::exchange(held, {});
        for (const webrtc::IceCandidate &candidate : candidates) {
            auto adding = to->addIceCandidate(candidate);
            co_await std::move(adding);
        }
    }

    std::vector<webrtc::IceCandidate> m_toCallee;
    std::vector<webrtc::IceCandidate> m_toCaller;
    bool m_calleeReady = false;
    bool m_callerReady = false;
    QStringList m_callerCandidates;
    QStringList m_calleeCandidates;
};

} // namespace velmora::testing
