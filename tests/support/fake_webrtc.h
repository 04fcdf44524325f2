#pragma once

// A scripted stand-in for the WebRTC plug-in, for the engines' tests: peer connections whose states,
// descriptions, candidates, track events and statistics the test decides, and which record what the
// engine asked of them. Register FakeWebRtcPlugin under platform::kWebRtcPlugin in a test's registry.
//
// It reports as the plug-in does (tests/plugins/webrtc/peer_connection_contract_test.cpp runs the same
// checks against both): every event is posted and delivered on a later turn of the event loop, never
// inside the call that causes it, and none after close(); a state getter changes when its event is
// delivered. An operation completes on a later turn still, after the events it caused, or fails when a
// failure was scripted for it. A description in the wrong signalling state is refused, and so is a
// candidate before any remote description; the end of gathering is followed by the null candidate.
// A remote description yields its tracks before it completes: every m-section that the remote side
// sends on (its "a=mid:", "a=msid:" and direction lines are read; a text without "m=" lines sends
// nothing) gives a track event on the transceiver of its mid, a new receiving one for a new section of
// an offer. A local offer gives the transceivers without a mid the next ones ("0", "1", ...).

#include "core/platform/platform_exception.h"
#include "core/webrtc/webrtc_plugin.h"
#include "support/test_gate.h"

#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace velmora::testing {

class FakeMediaStreamTrack : public webrtc::MediaStreamTrack
{
public:
    FakeMediaStreamTrack(QString id, webrtc::MediaKind kind, QString peerConnectionId = {});

    QString id() const override { return m_id; }
    QString peerConnectionId() const override { return m_peerConnectionId; }
    webrtc::MediaKind kind() const override { return m_kind; }
    bool enabled() const override { return m_enabled; }
    void setEnabled(bool enabled) override { m_enabled = enabled; }
    void stop() override { m_ended = true; }
    bool ended() const override { return m_ended; }
    void addVideoSink(const std::shared_ptr<webrtc::VideoSink> &sink) override;
    void removeVideoSink(const std::shared_ptr<webrtc::VideoSink> &sink) override;

    // Hands a frame to every sink, as the library would from its thread.
    void pushFrame(const QImage &frame);
    std::size_t sinkCount() const { return m_sinks.size(); }

private:
    QString m_id;
    webrtc::MediaKind m_kind;
    QString m_peerConnectionId;
    bool m_enabled = true;
    bool m_ended = false;
    std::vector<std::shared_ptr<webrtc::VideoSink>> m_sinks;
};

// Operations that may be scripted to fail: the operation's name ("createOffer", "setRemoteDescription",
// "replaceTrack", "getStats", ...) to the failure's message, thrown as PlatformException(name, message).
class FakeFailures
{
public:
    void failNext(const QString &operation, const QString &message = QStringLiteral("scripted failure"));
    void failAlways(const QString &operation, const QString &message = QStringLiteral("scripted failure"));
    // Throws when a failure is scripted for `operation` (a "next" one only once).
    void check(const QString &operation);

private:
    std::map<QString, std::pair<QString, bool>> m_failures; // message, always
};

class FakeRtpSender : public webrtc::RtpSender
{
public:
    FakeRtpSender(webrtc::MediaKind kind, webrtc::MediaStreamTrackPtr track, QStringList streamIds,
                  std::shared_ptr<FakeFailures> failures);

    webrtc::MediaStreamTrackPtr track() const override { return m_track; }
    QStringList streamIds() const override { return m_streamIds; }
    QCoro::Task<void> replaceTrack(webrtc::MediaStreamTrackPtr track) override;
    webrtc::RtpParameters parameters() const override { return m_parameters; }
    QCoro::Task<void> setParameters(webrtc::RtpParameters parameters) override;
    QCoro::Task<webrtc::StatsReport> getStats() override;

    webrtc::MediaKind kind() const { return m_kind; }
    // Whether it ever had a track to send; addTrack gives one that never had the track it adds.
    bool hasSent() const { return m_hasSent; }
    void attach(webrtc::MediaStreamTrackPtr track, QStringList streamIds);
    // One encoding without limits to begin with; tests may empty it.
    webrtc::RtpParameters &scriptedParameters() { return m_parameters; }
    // Its statistics, also in the connection's report.
    webrtc::StatsReport stats;
    int replaceTrackCalls = 0;
    int setParametersCalls = 0;

private:
    webrtc::MediaKind m_kind;
    webrtc::MediaStreamTrackPtr m_track;
    QStringList m_streamIds;
    webrtc::RtpParameters m_parameters;
    std::shared_ptr<FakeFailures> m_failures;
    bool m_hasSent = false;
};

class FakeRtpReceiver : public webrtc::RtpReceiver
{
public:
    FakeRtpReceiver(webrtc::MediaStreamTrackPtr track, std::shared_ptr<FakeFailures> failures);

    webrtc::MediaStreamTrackPtr track() const override { return m_track; }
    QCoro::Task<webrtc::StatsReport> getStats() override;

    // Its statistics, also in the connection's report.
    webrtc::StatsReport stats;

private:
    webrtc::MediaStreamTrackPtr m_track;
    std::shared_ptr<FakeFailures> m_failures;
};

class FakeRtpTransceiver : public webrtc::RtpTransceiver
{
public:
    FakeRtpTransceiver(webrtc::MediaKind kind, webrtc::TransceiverDirection direction,
                       std::shared_ptr<FakeRtpSender> sender, std::shared_ptr<FakeRtpReceiver> receiver);

    std::optional<QString> mid() const override { return m_mid; }
    webrtc::MediaKind kind() const override { return m_kind; }
    webrtc::TransceiverDirection direction() const override { return m_direction; }
    std::optional<webrtc::TransceiverDirection> currentDirection() const override { return m_currentDirection; }
    webrtc::RtpSenderPtr sender() const override { return m_sender; }
    webrtc::RtpReceiverPtr receiver() const override { return m_receiver; }

    void setMid(std::optional<QString> mid) { m_mid = std::move(mid); }
    void setCurrentDirection(webrtc::TransceiverDirection direction) { m_currentDirection = direction; }
    // Sends from now on (recvonly becomes sendrecv, inactive sendonly), as when addTrack takes it.
    void addSending();
    // Whether its receiver's track has been reported (it receives what the remote side sends).
    bool receiving = false;
    // The streams its track was reported in last.
    QStringList reportedStreams;
    // Made by addTrack, so a new section of a remote offer may take it (as the library reuses them).
    bool madeByAddTrack = false;
    const std::shared_ptr<FakeRtpSender> &fakeSender() const { return m_sender; }
    const std::shared_ptr<FakeRtpReceiver> &fakeReceiver() const { return m_receiver; }

private:
    webrtc::MediaKind m_kind;
    webrtc::TransceiverDirection m_direction;
    std::optional<webrtc::TransceiverDirection> m_currentDirection;
    std::optional<QString> m_mid;
    std::shared_ptr<FakeRtpSender> m_sender;
    std::shared_ptr<FakeRtpReceiver> m_receiver;
};

class FakePeerConnection : public webrtc::PeerConnection
{
public:
    FakePeerConnection(QString id, QJsonObject configuration);

    // --- the interface ---
    QString id() const override { return m_id; }
    QCoro::Task<webrtc::SessionDescription> createOffer(webrtc::OfferOptions options) override;
    QCoro::Task<webrtc::SessionDescription> createAnswer() override;
    QCoro::Task<void> setLocalDescription(webrtc::SessionDescription description) override;
    QCoro::Task<void> setRemoteDescription(webrtc::SessionDescription description) override;
    QCoro::Task<void> addIceCandidate(webrtc::IceCandidate candidate) override;
    webrtc::SignalingState signalingState() const override { return m_signalingState; }
    webrtc::PeerConnectionState connectionState() const override { return m_connectionState; }
    webrtc::IceConnectionState iceConnectionState() const override { return m_iceConnectionState; }
    webrtc::IceGatheringState iceGatheringState() const override { return m_iceGatheringState; }
    webrtc::RtpSenderPtr addTrack(const webrtc::MediaStreamTrackPtr &track, const QStringList &streamIds) override;
    webrtc::RtpTransceiverPtr addTransceiver(webrtc::MediaKind kind, webrtc::TransceiverDirection direction) override;
    std::vector<webrtc::RtpTransceiverPtr> transceivers() const override;
    std::vector<webrtc::RtpSenderPtr> senders() const override;
    std::vector<webrtc::RtpReceiverPtr> receivers() const override;
    QCoro::Task<webrtc::StatsReport> getStats() override;
    void close() override;

    // --- scripting ---
    // The SDP of the next offers and answers; "fake offer N" / "fake answer N" when none is queued.
    QStringList scriptedOffers;
    QStringList scriptedAnswers;
    // The connection's own entries; getStats() adds every sender's and receiver's after them.
    webrtc::StatsReport stats;
    // When set, the connection's statistics wait for this gate before they come back (a library thread
    // that is slow to answer); open it before the test ends.
    TestGate *statsGate = nullptr;
    // While connected, each getStats() also reports `inboundStreams` "inbound-rtp" entries whose
    // "packetsReceived" have grown, as media arriving would; off, no media arrive.
    bool inboundMediaFlows = true;
    int inboundStreams = 1;
    // Unless the connection is reported down, each getStats() also reports a "candidate-pair" entry whose
    // "responsesReceived" has grown, as the SFU's answers to the ICE checks would; off, the SFU is silent.
    bool sfuAnswers = true;
    // The incoming streams are made anew (as at a renegotiation): their counts start again from 0.
    void recreateInboundStreams();
    std::shared_ptr<FakeFailures> failures = std::make_shared<FakeFailures>();

    void setSignalingState(webrtc::SignalingState state);
    void setConnectionState(webrtc::PeerConnectionState state);
    void setIceConnectionState(webrtc::IceConnectionState state);
    void setIceGatheringState(webrtc::IceGatheringState state);
    void emitIceCandidate(const std::optional<webrtc::IceCandidate> &candidate);
    // A remote track arrives on a new receiving transceiver with `mid`, in streams with these ids (one
    // stream object per id and connection, as the library keeps them): a shortcut for a remote
    // description that adds it (see fakeSdp()). The event is delivered on a later turn.
    webrtc::TrackEvent emitTrack(webrtc::MediaKind kind, const QStringList &streamIds, const QString &mid,
                                 const QString &trackId = {});

    // --- what the engine did ---
    const QJsonObject &configuration() const { return m_configuration; }
    QStringList calls; // operation names in order, e.g. "createOffer", "setLocalDescription:offer"
    std::vector<webrtc::OfferOptions> offerOptions;
    std::vector<webrtc::SessionDescription> localDescriptions;
    std::vector<webrtc::SessionDescription> remoteDescriptions;
    std::vector<webrtc::IceCandidate> addedCandidates;
    bool closed() const { return m_closed; }
    std::vector<std::shared_ptr<FakeRtpTransceiver>> fakeTransceivers() const { return m_transceivers; }

    // Told of every remote track made (the plug-in keeps them for mediaStreamTrackSetEnable).
    std::function<void(const std::shared_ptr<FakeMediaStreamTrack> &)> onTrackMade;

private:
    void record(const QString &call);
    void requireOpen(const QString &operation) const;
    // Delivers `event` on a later turn of the event loop unless the connection is closed by then.
    void post(std::function<void()> event);
    // Moves the signalling state the library works with, and posts its event.
    void moveTo(webrtc::SignalingState state);
    void requireState(const QString &operation, std::initializer_list<webrtc::SignalingState> allowed) const;
    void assignMids();
    void applyRemoteSections(const webrtc::SessionDescription &description);
    webrtc::TrackEvent reportTrack(const std::shared_ptr<FakeRtpTransceiver> &transceiver,
                                   const QStringList &streamIds);
    std::shared_ptr<FakeMediaStreamTrack> makeReceiverTrack(webrtc::MediaKind kind);

    QString m_id;
    QJsonObject m_configuration;
    bool m_closed = false;
    int m_offers = 0;
    int m_answers = 0;
    int m_tracks = 0;
    int m_mids = 0;
    std::vector<double> m_inboundPackets;
    double m_consentResponses = 0;
    // The context of posted events: they go with the connection.
    std::unique_ptr<QObject> m_events = std::make_unique<QObject>();
    // The signalling state as the library knows it; m_signalingState is the one reported so far.
    webrtc::SignalingState m_state = webrtc::SignalingState::stable;
    std::optional<webrtc::SessionDescription> m_local;
    std::optional<webrtc::SessionDescription> m_remote;
    webrtc::SignalingState m_signalingState = webrtc::SignalingState::stable;
    webrtc::PeerConnectionState m_connectionState = webrtc::PeerConnectionState::newState;
    webrtc::IceConnectionState m_iceConnectionState = webrtc::IceConnectionState::newState;
    webrtc::IceGatheringState m_iceGatheringState = webrtc::IceGatheringState::newState;
    std::vector<std::shared_ptr<FakeRtpTransceiver>> m_transceivers;
    std::map<QString, webrtc::MediaStreamPtr> m_remoteStreams;
};

// A remote description's m-section, for fakeSdp().
struct FakeSdpSection
{
    webrtc::MediaKind kind = webrtc::MediaKind::audio;
    QString mid;
    QStringList streamIds; // its "a=msid:" lines
    webrtc::TransceiverDirection direction = webrtc::TransceiverDirection::sendRecv; // the remote side's
};

// A session description with these m-sections, as the scripted connection reads them.
QString fakeSdp(const std::vector<FakeSdpSection> &sections);

class FakeWebRtcPlugin : public QObject, public platform::WebRtcPlugin
{
    Q_OBJECT
    Q_INTERFACES(velmora::platform::WebRtcPlugin)
public:
    std::shared_ptr<webrtc::PeerConnection> createPeerConnection(const QJsonObject &configuration) override;
    QCoro::Task<std::shared_ptr<webrtc::MediaStream>> getUserMedia(QJsonObject constraints) override;
    QCoro::Task<std::shared_ptr<webrtc::MediaStream>> getDisplayMedia(QJsonObject constraints) override;
    QCoro::Task<QList<webrtc::DesktopCaptureSource>> desktopCaptureSources(bool screens, bool windows,
                                                                           QSize thumbnailSize) override;
    QCoro::Task<void> mediaStreamTrackSetEnable(QString trackId, bool enabled, QString peerConnectionId) override;

    // Every connection made, in order; the constraints of every capture asked for.
    std::vector<std::shared_ptr<FakePeerConnection>> peerConnections;
    // Runs on every connection as it is made, before the engine sees it (to script its failures).
    std::function<void(FakePeerConnection &)> onPeerConnectionMade;
    QList<QJsonObject> userMediaRequests;
    QList<QJsonObject> displayMediaRequests;
    // Every track the fake handed out, local and remote, by id (mediaStreamTrackSetEnable finds them here).
    std::vector<std::shared_ptr<FakeMediaStreamTrack>> tracks;
    QList<webrtc::DesktopCaptureSource> desktopSources;
    std::shared_ptr<FakeFailures> failures = std::make_shared<FakeFailures>();
    // When set, captures wait for this gate before they complete (a camera that is slow to open); open it
    // before the test ends.
    TestGate *captureGate = nullptr;

    // The captures handed out (getUserMedia and getDisplayMedia) with a track not yet stopped: the ones
    // that would still hold a device open.
    int openCaptures() const;

private:
    QCoro::Task<std::shared_ptr<webrtc::MediaStream>> capture(QJsonObject constraints, QString operation);
    int m_ids = 0;
    std::vector<std::vector<std::shared_ptr<FakeMediaStreamTrack>>> m_captures;
};

} // namespace velmora::testing
