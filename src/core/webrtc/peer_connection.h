#pragma once

#include "core/webrtc/media_stream.h"
#include "core/webrtc/rtc_types.h"
#include "core/webrtc/rtp.h"
#include "core/webrtc/stats_report.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora::webrtc {

// A remote track has arrived: the browser's "track" event.
struct TrackEvent
{
    MediaStreamTrackPtr track;
    // The remote streams the sender put it in (the same stream object for every track of one stream id).
    std::vector<MediaStreamPtr> streams;
    RtpReceiverPtr receiver;
    RtpTransceiverPtr transceiver;
};

// What a peer connection reports. Every handler is called on the Qt thread, one event at a time, with
// copies made from what the library reported; an unset handler ignores its event.
struct PeerConnectionEvents
{
    // A local candidate to signal; none when gathering has ended.
    std::function<void(const std::optional<IceCandidate> &candidate)> onIceCandidate;
    // A remote track starts to be received; or a transceiver that goes on receiving is named in other streams by a
    // remote description (an SFU gave the media section to another sender: the same track, the new streams). A
    // track belongs to the streams named for it last, and to none when a description names none (told again once
    // one does).
    std::function<void(const TrackEvent &event)> onTrack;
    std::function<void(SignalingState state)> onSignalingStateChange;
    std::function<void(PeerConnectionState state)> onConnectionStateChange;
    std::function<void(IceConnectionState state)> onIceConnectionStateChange;
    std::function<void(IceGatheringState state)> onIceGatheringStateChange;
};

// A WebRTC peer connection (the browser's RTCPeerConnection), made by the WebRTC plug-in from an ICE
// configuration (core/webrtc/webrtc_plugin.h). Qt thread only. Every asynchronous operation completes
// or fails with a PlatformException within a time limit; none blocks the Qt thread on the library. After
// close() every operation fails and no event is reported.
class PeerConnection
{
public:
    virtual ~PeerConnection() = default;

    PeerConnectionEvents events;

    // Its id, unique in the process (the id a track's peerConnectionId() names).
    virtual QString id() const = 0;

    virtual QCoro::Task<SessionDescription> createOffer(OfferOptions options = {}) = 0;
    virtual QCoro::Task<SessionDescription> createAnswer() = 0;
    // A description of type rollback (with empty SDP) returns to the stable state.
    virtual QCoro::Task<void> setLocalDescription(SessionDescription description) = 0;
    virtual QCoro::Task<void> setRemoteDescription(SessionDescription description) = 0;
    // Fails for a candidate that cannot be parsed or placed (neither its mid nor its index names an
    // m-line), or before a remote description.
    virtual QCoro::Task<void> addIceCandidate(IceCandidate candidate) = 0;

    // States as of the last event reported on the Qt thread.
    virtual SignalingState signalingState() const = 0;
    virtual PeerConnectionState connectionState() const = 0;
    virtual IceConnectionState iceConnectionState() const = 0;
    virtual IceGatheringState iceGatheringState() const = 0;

    // Sends `track` in the streams with these ids. Throws PlatformException when the library refuses.
    virtual RtpSenderPtr addTrack(const MediaStreamTrackPtr &track, const QStringList &streamIds) = 0;
    virtual RtpTransceiverPtr addTransceiver(MediaKind kind, TransceiverDirection direction) = 0;
    virtual std::vector<RtpTransceiverPtr> transceivers() const = 0;
    virtual std::vector<RtpSenderPtr> senders() const = 0;
    virtual std::vector<RtpReceiverPtr> receivers() const = 0;

    virtual QCoro::Task<StatsReport> getStats() = 0;

    // Ends the connection at once: states become closed (reported), media stops, later calls fail.
    virtual void close() = 0;
};

using PeerConnectionPtr = std::shared_ptr<PeerConnection>;

} // namespace velmora::webrtc
