#pragma once

// The SFU signalling frames that both media engines write and read: descriptions and local candidates.

#include "core/webrtc/rtc_types.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace velmora::webrtc {

// {"type": type, "sdp": sdp}.
QJsonObject sfuSdpFrame(const QString &type, const QString &sdp);

// The frame's "sdp" when it is non-empty text, else none.
std::optional<QString> sfuFrameSdp(const QJsonObject &frame);

// {"type": "candidate", "candidate", "sdpMid", "sdpMLineIndex"}, null for a missing mid or index.
QJsonObject sfuCandidateFrame(const IceCandidate &candidate);

} // namespace velmora::webrtc
