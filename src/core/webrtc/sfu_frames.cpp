/*
 * Builds outgoing SFU signalling frames and extracts the SDP from a received one; nothing is kept
 * between calls.
 */
#include "core/webrtc/sfu_frames.h"

#include <QJsonValue>

namespace velmora::webrtc {

QJsonObject sfuSdpFrame(const QString &type, const QString &sdp)
{
    return {{QStringLiteral("type"), type}, {QStringLiteral("sdp"), sdp}};
}

std::optional<QString> sfuFrameSdp(const QJsonObject &frame)
{
    const QJsonValue sdp = frame.value(QLatin1StringView("sdp"));
    // Missing, non-text and empty values all give none, so a caller that gets a value has some
    // text to apply.
    if (!sdp.isString() || sdp.toString().isEmpty())
        return std::nullopt;
    return sdp.toString();
}

// Both keys are written even without a value. The test is for presence, so index 0 goes out as 0,
// not null.
QJsonObject sfuCandidateFrame(const IceCandidate &candidate)
{
    return {{QStringLiteral("type"), QStringLiteral("candidate")},
            {QStringLiteral("candidate"), candidate.candidate},
            {QStringLiteral("sdpMid"), candidate.sdpMid ? QJsonValue(*candidate.sdpMid) : QJsonValue()},
            {QStringLiteral("sdpMLineIndex"),
             candidate.sdpMLineIndex ? QJsonValue(*candidate.sdpMLineIndex) : QJsonValue()}};
}

} // namespace velmora::webrtc
