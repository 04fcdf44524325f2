#pragma once

#include "core/webrtc/media_stream_track.h"
#include "core/webrtc/rtc_types.h"
#include "core/webrtc/stats_report.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace velmora::webrtc {

struct RtpEncodingParameters
{
    std::optional<QString> rid;
    bool active = true;
    // Bits per second; none leaves the choice to the library.
    std::optional<int> maxBitrate;
    std::optional<double> maxFramerate;
    std::optional<double> scaleResolutionDownBy;
};

struct RtpParameters
{
    std::vector<RtpEncodingParameters> encodings;
    std::optional<DegradationPreference> degradationPreference;
};

// Sends one track of a peer connection (the browser's RTCRtpSender). Qt thread only; every asynchronous
// operation completes or fails (PlatformException) within its time limit.
class RtpSender
{
public:
    virtual ~RtpSender() = default;

    // The track it sends, none when it sends nothing.
    virtual MediaStreamTrackPtr track() const = 0;
    virtual QStringList streamIds() const = 0;

    // Sends `track` (or nothing, for none) from now on without a renegotiation. Fails when the track's
    // kind differs from the sender's.
    virtual QCoro::Task<void> replaceTrack(MediaStreamTrackPtr track) = 0;

    virtual RtpParameters parameters() const = 0;
    // Applies parameters read by parameters() and changed; fails when the library refuses them.
    virtual QCoro::Task<void> setParameters(RtpParameters parameters) = 0;

    // The statistics of this sender: its outbound-rtp entries, their media source and what they refer to.
    virtual QCoro::Task<StatsReport> getStats() = 0;
};

// Receives one remote track (the browser's RTCRtpReceiver).
class RtpReceiver
{
public:
    virtual ~RtpReceiver() = default;

    virtual MediaStreamTrackPtr track() const = 0;
    virtual QCoro::Task<StatsReport> getStats() = 0;
};

// One m-line of a peer connection (the browser's RTCRtpTransceiver).
class RtpTransceiver
{
public:
    virtual ~RtpTransceiver() = default;

    // Its mid once a description has named it.
    virtual std::optional<QString> mid() const = 0;
    virtual MediaKind kind() const = 0;
    virtual TransceiverDirection direction() const = 0;
    // The direction negotiated by the last description, none before one.
    virtual std::optional<TransceiverDirection> currentDirection() const = 0;
    virtual std::shared_ptr<RtpSender> sender() const = 0;
    virtual std::shared_ptr<RtpReceiver> receiver() const = 0;
};

using RtpSenderPtr = std::shared_ptr<RtpSender>;
using RtpReceiverPtr = std::shared_ptr<RtpReceiver>;
using RtpTransceiverPtr = std::shared_ptr<RtpTransceiver>;

} // namespace velmora::webrtc
