/*
 * Maps the WebRTC enumerations to their browser spellings, and SDP types back again. Each switch
 * lists its enumerators without a default, so a compiler that checks switches can point out a
 * value added later. The return after a switch is reached only by a number outside the enumeration
 * and gives a null string. The reverse lookup goes through the same names, so both directions
 * agree.
 */
#include "core/webrtc/rtc_types.h"

namespace velmora::webrtc {

QString toString(MediaKind kind)
{
    // Whatever is not audio reads as "video", so a third kind would need its own case here.
    return kind == MediaKind::audio ? QStringLiteral("audio") : QStringLiteral("video");
}

QString toString(SdpType type)
{
    switch (type) {
    case SdpType::offer: return QStringLiteral("offer");
    // The browser's spelling is all lower case, unlike the enumerator. sdpTypeFromString()
    // compares against this text, so changing it also changes what is parsed.
    case SdpType::prAnswer: return QStringLiteral("pranswer");
    case SdpType::answer: return QStringLiteral("answer");
    case SdpType::rollback: return QStringLiteral("rollback");
    }
    return {};
}

QString toString(SignalingState state)
{
    switch (state) {
    case SignalingState::stable: return QStringLiteral("stable");
    case SignalingState::haveLocalOffer: return QStringLiteral("have-local-offer");
    case SignalingState::haveRemoteOffer: return QStringLiteral("have-remote-offer");
    case SignalingState::haveLocalPrAnswer: return QStringLiteral("have-local-pranswer");
    case SignalingState::haveRemotePrAnswer: return QStringLiteral("have-remote-pranswer");
    case SignalingState::closed: return QStringLiteral("closed");
    }
    return {};
}

QString toString(PeerConnectionState state)
{
    switch (state) {
    // The enumerator cannot be called new, a C++ keyword, so its name differs from the text.
    case PeerConnectionState::newState: return QStringLiteral("new");
    case PeerConnectionState::connecting: return QStringLiteral("connecting");
    case PeerConnectionState::connected: return QStringLiteral("connected");
    case PeerConnectionState::disconnected: return QStringLiteral("disconnected");
    case PeerConnectionState::failed: return QStringLiteral("failed");
    case PeerConnectionState::closed: return QStringLiteral("closed");
    }
    return {};
}

QString toString(IceConnectionState state)
{
    switch (state) {
    case IceConnectionState::newState: return QStringLiteral("new");
    case IceConnectionState::checking: return QStringLiteral("checking");
    case IceConnectionState::connected: return QStringLiteral("connected");
    case IceConnectionState::completed: return QStringLiteral("completed");
    case IceConnectionState::disconnected: return QStringLiteral("disconnected");
    case IceConnectionState::failed: return QStringLiteral("failed");
    case IceConnectionState::closed: return QStringLiteral("closed");
    }
    return {};
}

QString toString(TransceiverDirection direction)
{
    switch (direction) {
    case TransceiverDirection::sendRecv: return QStringLiteral("sendrecv");
    case TransceiverDirection::sendOnly: return QStringLiteral("sendonly");
    case TransceiverDirection::recvOnly: return QStringLiteral("recvonly");
    case TransceiverDirection::inactive: return QStringLiteral("inactive");
    case TransceiverDirection::stopped: return QStringLiteral("stopped");
    }
    return {};
}

std::optional<SdpType> sdpTypeFromString(const QString &text)
{
    // Tries each type's name in turn; the match is exact, so "Offer" or " offer" gives none. A new
    // SdpType has to be added to this list as well, or its name would be written but never
    // recognised.
    for (SdpType type : {SdpType::offer, SdpType::prAnswer, SdpType::answer, SdpType::rollback}) {
        if (text == toString(type))
            return type;
    }
    return std::nullopt;
}

} // namespace velmora::webrtc
