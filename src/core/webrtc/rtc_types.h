#pragma once

// Plain values of the WebRTC interface (peer_connection.h): descriptions, candidates, states, kinds and
// directions, shaped like their browser counterparts.

#include <QString>

#include <optional>

namespace velmora::webrtc {

enum class MediaKind { audio, video };

enum class SdpType { offer, prAnswer, answer, rollback };

enum class SignalingState { stable, haveLocalOffer, haveRemoteOffer, haveLocalPrAnswer, haveRemotePrAnswer, closed };

enum class PeerConnectionState { newState, connecting, connected, disconnected, failed, closed };

enum class IceConnectionState { newState, checking, connected, completed, disconnected, failed, closed };

enum class IceGatheringState { newState, gathering, complete };

enum class TransceiverDirection { sendRecv, sendOnly, recvOnly, inactive, stopped };

enum class DegradationPreference { disabled, maintainFramerate, maintainResolution, balanced };

struct SessionDescription
{
    SdpType type = SdpType::offer;
    QString sdp;
};

// An ICE candidate as signalling carries it: the candidate line and where it belongs (either may be
// missing; at least one is needed to add it).
struct IceCandidate
{
    QString candidate;
    std::optional<QString> sdpMid;
    std::optional<int> sdpMLineIndex;
};

struct OfferOptions
{
    // Gathers new ICE credentials, so the remote side must restart ICE with them.
    bool iceRestart = false;
};

// Names as the browser's enumerations write them ("have-local-offer", "connected", ...), for logs.
QString toString(MediaKind kind);
QString toString(SdpType type);
QString toString(SignalingState state);
QString toString(PeerConnectionState state);
QString toString(IceConnectionState state);
QString toString(TransceiverDirection direction);

// The SDP type of its browser name ("offer", "pranswer", "answer", "rollback"); none for anything else.
std::optional<SdpType> sdpTypeFromString(const QString &text);

} // namespace velmora::webrtc
