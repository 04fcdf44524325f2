#pragma once

#include <QJsonObject>
#include <QtGlobal>

#include <optional>

namespace velmora::webrtc {

// The SDP revision of an inbound signalling message: the first of "sdp_rev", "rev", "sig_seq" and "revision"
// that holds a non-null value. A number counts truncated toward zero (when it fits in 64 bits); a text counts
// when it is an integer literal (white space around it, an optional sign, decimal digits or "0x" and
// hexadecimal digits). Anything else gives none, and so does a message without any of the keys.
std::optional<qint64> sfuParseInboundRevision(const QJsonObject &message);

} // namespace velmora::webrtc
