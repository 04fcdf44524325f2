#pragma once

#include <QString>

namespace velmora::webrtc {

// A media track as the WebRTC stack's native side knows it.
class MediaTrackHandle
{
public:
    virtual ~MediaTrackHandle() = default;

    // The track's id; empty when it has none. May throw once the track has been disposed.
    virtual QString id() const = 0;

    // The id of the peer connection that the native side records for this track (empty for a local track
    // that belongs to none).
    virtual QString peerConnectionId() const = 0;
};

} // namespace velmora::webrtc
