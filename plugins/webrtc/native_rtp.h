/*
 * Declares wrappers that pair library objects with the plug-in's own track objects. A transceiver
 * wrapper shares ownership of one sender and one receiver wrapper, and each of those holds the
 * engine and the peer connection it needs for its requests. No wrapper points back to its
 * transceiver, so the ownership forms no cycle among them.
 */
#pragma once

// libwebrtc's senders, receivers and transceivers behind the plug-in interface. Internal to the plug-in.

#include "plugins/webrtc/library_namespace.h"
#include "core/webrtc/rtp.h"

#include <api/peer_connection_interface.h>
#include <api/rtp_receiver_interface.h>
#include <api/rtp_sender_interface.h>
#include <api/rtp_transceiver_interface.h>
#include <api/scoped_refptr.h>

#include <memory>

namespace velmora::plugins {

class NativeMediaTrack;
class WebRtcEngine;

// Keeps the plug-in's track object beside the library's sender, so track() returns the same object
// that was set. The two are kept in step by replaceTrack, or by whoever calls setTrack.
class NativeRtpSender : public velmora::webrtc::RtpSender
{
public:
    NativeRtpSender(std::shared_ptr<WebRtcEngine> engine, rtc::scoped_refptr<::webrtc::PeerConnectionInterface> pc,
                    rtc::scoped_refptr<::webrtc::RtpSenderInterface> sender, std::shared_ptr<NativeMediaTrack> track);
    ~NativeRtpSender();

    velmora::webrtc::MediaStreamTrackPtr track() const override;
    QStringList streamIds() const override;
    QCoro::Task<void> replaceTrack(velmora::webrtc::MediaStreamTrackPtr track) override;
    velmora::webrtc::RtpParameters parameters() const override;
    QCoro::Task<void> setParameters(velmora::webrtc::RtpParameters parameters) override;
    QCoro::Task<velmora::webrtc::StatsReport> getStats() override;

    const rtc::scoped_refptr<::webrtc::RtpSenderInterface> &native() const { return m_sender; }
    // Also used by the transceiver's destructor, which has no engine of its own.
    const std::shared_ptr<WebRtcEngine> &engine() const { return m_engine; }
    // Changes only the remembered track object and does not touch the library's sender;
    // replaceTrack is the call that does both.
    void setTrack(std::shared_ptr<NativeMediaTrack> track) { m_track = std::move(track); }

private:
    std::shared_ptr<WebRtcEngine> m_engine;
    // Needed because statistics are requested from the peer connection, with the sender as the
    // filter.
    rtc::scoped_refptr<::webrtc::PeerConnectionInterface> m_pc;
    rtc::scoped_refptr<::webrtc::RtpSenderInterface> m_sender;
    // Read once at construction, so it must stay below m_sender. It lets replaceTrack check a
    // track's kind even while the sender has none.
    cricket::MediaType m_mediaType;
    std::shared_ptr<NativeMediaTrack> m_track;
};

// The receiving counterpart, whose track is fixed at construction: there is no way to replace it
// here.
class NativeRtpReceiver : public velmora::webrtc::RtpReceiver
{
public:
    NativeRtpReceiver(std::shared_ptr<WebRtcEngine> engine, rtc::scoped_refptr<::webrtc::PeerConnectionInterface> pc,
                      rtc::scoped_refptr<::webrtc::RtpReceiverInterface> receiver,
                      std::shared_ptr<NativeMediaTrack> track);
    ~NativeRtpReceiver();

    velmora::webrtc::MediaStreamTrackPtr track() const override;
    QCoro::Task<velmora::webrtc::StatsReport> getStats() override;

private:
    std::shared_ptr<WebRtcEngine> m_engine;
    rtc::scoped_refptr<::webrtc::PeerConnectionInterface> m_pc;
    rtc::scoped_refptr<::webrtc::RtpReceiverInterface> m_receiver;
    std::shared_ptr<NativeMediaTrack> m_track;
};

// Hands out the same sender and receiver objects for its whole life, so callers may compare the
// pointers.
class NativeRtpTransceiver : public velmora::webrtc::RtpTransceiver
{
public:
    NativeRtpTransceiver(rtc::scoped_refptr<::webrtc::RtpTransceiverInterface> transceiver,
                         std::shared_ptr<NativeRtpSender> sender, std::shared_ptr<NativeRtpReceiver> receiver);
    ~NativeRtpTransceiver();

    std::optional<QString> mid() const override;
    velmora::webrtc::MediaKind kind() const override { return m_kind; }
    velmora::webrtc::TransceiverDirection direction() const override;
    std::optional<velmora::webrtc::TransceiverDirection> currentDirection() const override;
    velmora::webrtc::RtpSenderPtr sender() const override { return m_sender; }
    velmora::webrtc::RtpReceiverPtr receiver() const override { return m_receiver; }

    // The sender under its concrete type, for plug-in code that needs native() or setTrack().
    const std::shared_ptr<NativeRtpSender> &nativeSender() const { return m_sender; }

private:
    rtc::scoped_refptr<::webrtc::RtpTransceiverInterface> m_transceiver;
    // Initialised from m_transceiver, so it must stay declared after it.
    velmora::webrtc::MediaKind m_kind;
    std::shared_ptr<NativeRtpSender> m_sender;
    std::shared_ptr<NativeRtpReceiver> m_receiver;
};

// The two are inverses for the five named directions; any other value becomes inactive.
velmora::webrtc::TransceiverDirection fromNative(::webrtc::RtpTransceiverDirection direction);
::webrtc::RtpTransceiverDirection toNative(velmora::webrtc::TransceiverDirection direction);

} // namespace velmora::plugins
