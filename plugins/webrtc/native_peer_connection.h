#pragma once

// A libwebrtc peer connection behind the plug-in interface. Internal to the plug-in.

#include "core/webrtc/peer_connection.h"
#include "core/webrtc/rtc_configuration.h"
#include "plugins/webrtc/library_namespace.h"

#include <api/peer_connection_interface.h>
#include <api/scoped_refptr.h>

#include <map>
#include <memory>

namespace velmora::plugins {

class NativeMediaTrack;
class NativeRtpTransceiver;
class WebRtcEngine;

class NativePeerConnection : public velmora::webrtc::PeerConnection,
                             public std::enable_shared_from_this<NativePeerConnection>
{
public:
    // Throws PlatformException when the library refuses the configuration.
    static std::shared_ptr<NativePeerConnection> create(std::shared_ptr<WebRtcEngine> engine,
                                                        const velmora::webrtc::RtcConfiguration &configuration);
    ~NativePeerConnection() override;

    QString id() const override { return m_id; }
    QCoro::Task<velmora::webrtc::SessionDescription> createOffer(velmora::webrtc::OfferOptions options) override;
    QCoro::Task<velmora::webrtc::SessionDescription> createAnswer() override;
    QCoro::Task<void> setLocalDescription(velmora::webrtc::SessionDescription description) override;
    QCoro::Task<void> setRemoteDescription(velmora::webrtc::SessionDescription description) override;
    QCoro::Task<void> addIceCandidate(velmora::webrtc::IceCandidate candidate) override;
    velmora::webrtc::SignalingState signalingState() const override { return m_signalingState; }
    velmora::webrtc::PeerConnectionState connectionState() const override { return m_connectionState; }
    velmora::webrtc::IceConnectionState iceConnectionState() const override { return m_iceConnectionState; }
    velmora::webrtc::IceGatheringState iceGatheringState() const override { return m_iceGatheringState; }
    velmora::webrtc::RtpSenderPtr addTrack(const velmora::webrtc::MediaStreamTrackPtr &track,
                                           const QStringList &streamIds) override;
    velmora::webrtc::RtpTransceiverPtr addTransceiver(velmora::webrtc::MediaKind kind,
                                                      velmora::webrtc::TransceiverDirection direction) override;
    std::vector<velmora::webrtc::RtpTransceiverPtr> transceivers() const override;
    std::vector<velmora::webrtc::RtpSenderPtr> senders() const override;
    std::vector<velmora::webrtc::RtpReceiverPtr> receivers() const override;
    QCoro::Task<velmora::webrtc::StatsReport> getStats() override;
    void close() override;

private:
    class Observer;
    struct TrackReport;
    struct StreamsReport;

    NativePeerConnection(std::shared_ptr<WebRtcEngine> engine, QString id);

    void requireOpen(const char *operation) const;
    std::shared_ptr<NativeRtpTransceiver> wrap(const rtc::scoped_refptr<::webrtc::RtpTransceiverInterface> &transceiver) const;
    std::vector<std::shared_ptr<NativeRtpTransceiver>> nativeTransceivers() const;
    QCoro::Task<velmora::webrtc::SessionDescription> createDescription(bool offer, velmora::webrtc::OfferOptions options);
    QCoro::Task<void> setDescription(bool local, velmora::webrtc::SessionDescription description);

    // Events, on the Qt thread.
    void handleTrack(const TrackReport &report);
    // After a remote description: a receiver that goes on receiving while the description names other streams
    // for it (an SFU that gave a departed member's section to a newcomer) is told as a track event again,
    // which the library does not do (it announces a track only when its receiving starts).
    void handleReceivingTransceivers(const std::vector<StreamsReport> &reports);
    // A track event for `transceiver` (the library's object `key`) in these streams, and no other.
    void tellTrack(const void *key, const std::shared_ptr<NativeRtpTransceiver> &transceiver,
                   const std::vector<std::string> &streamIds);
    void handleSignalingState(velmora::webrtc::SignalingState state);
    void handleConnectionState(velmora::webrtc::PeerConnectionState state);
    void handleIceConnectionState(velmora::webrtc::IceConnectionState state);
    void handleIceGatheringState(velmora::webrtc::IceGatheringState state);
    void handleIceCandidate(const velmora::webrtc::IceCandidate &candidate);

    std::shared_ptr<WebRtcEngine> m_engine;
    QString m_id;
    std::unique_ptr<Observer> m_observer;
    rtc::scoped_refptr<::webrtc::PeerConnectionInterface> m_pc;
    bool m_closed = false;
    velmora::webrtc::SignalingState m_signalingState = velmora::webrtc::SignalingState::stable;
    velmora::webrtc::PeerConnectionState m_connectionState = velmora::webrtc::PeerConnectionState::newState;
    velmora::webrtc::IceConnectionState m_iceConnectionState = velmora::webrtc::IceConnectionState::newState;
    velmora::webrtc::IceGatheringState m_iceGatheringState = velmora::webrtc::IceGatheringState::newState;
    // Wrappers by the library's object, so each is handed out as one object.
    mutable std::map<const void *, std::shared_ptr<NativeRtpTransceiver>> m_transceivers;
    std::map<QString, velmora::webrtc::MediaStreamPtr> m_remoteStreams;
    // The stream ids each receiving transceiver was last told with, by the library's object.
    std::map<const void *, std::vector<std::string>> m_toldStreamIds;
};

} // namespace velmora::plugins
