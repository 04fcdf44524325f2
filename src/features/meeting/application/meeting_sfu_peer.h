#pragma once

#include "core/navigation/route_args/im_sfu_session.h"
#include "features/meeting/application/meeting_speech_score.h"
#include "core/webrtc/desktop_capture_source.h"
#include "core/webrtc/media_stream.h"
#include "core/webrtc/peer_connection.h"
#include "core/webrtc/sfu_socket.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUrl>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace velmora::async {
class Timer;
}
namespace velmora::platform {
class WebRtcPlugin;
}
namespace velmora::webrtc {
class SfuSignalingChannel;
}

namespace velmora::meeting {

// What connect() is told: the devices to capture, who the local member is and whom to tell of changes.
struct MeetingSfuConnectOptions
{
    bool camOn = false;
    // The own user id; 0 or less counts as none.
    qint64 localUserId = 0;
    bool micOn = false;
    // Run after every media change; the page repaints from the getters. Its failures are ignored.
    std::function<void()> onChanged;
    // Receives the set of user ids speaking now, whenever that set changes.
    std::function<void(const QSet<qint64> &speakingUserIds)> onSpeakingChanged;
    // A video meeting: without it the camera counts as off and no video is sent.
    bool wantVideo = false;
};

// A failure of connect(): the peer connection, the capture, the socket or the first offer.
class MeetingSfuPeerError : public std::runtime_error
{
public:
    explicit MeetingSfuPeerError(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }
    QString message() const { return QString::fromUtf8(what()); }
};

// The media engine of one meeting call, without widgets: one peer connection to the SFU, the local
// capture, the SFU signalling channel and the remote media gathered per member. The meeting controller
// creates one per meeting call, calls connect() once, drives the microphone, camera and speaker, reads
// the getters whenever onChanged runs, and calls dispose() when it leaves.
//
// Recovery: a transport that stays disconnected for 2 s gets an ICE-restart offer; a failed transport or
// a dropped socket clears the remote media and reopens the socket (800 ms, then four attempts after 0,
// 400, 800 and 1600 ms, each at most 15 s), with an ICE-restart offer on the new socket. When every
// attempt fails, signalingLost() holds until a later reopen succeeds.
//
// Streams handed out stay the peer's: the page attaches them to renderers and never stops them. Qt thread
// only; every timer comes from async::timeSource(). Made with create(): its coroutines keep it alive.
class MeetingSfuPeer : public std::enable_shared_from_this<MeetingSfuPeer>
{
public:
    static constexpr std::chrono::milliseconds kSocketOpenLimit{20000};
    static constexpr std::chrono::milliseconds kFirstAnswerWatchdog{12000};
    static constexpr std::chrono::milliseconds kCandidateRetryDelay{40};
    static constexpr std::chrono::milliseconds kConnectivityRecoveryDelay{2000};
    static constexpr std::chrono::milliseconds kReopenFirstWait{800};
    static constexpr int kReopenAttempts = 4;
    static constexpr std::chrono::milliseconds kReopenSocketLimit{15000};
    static constexpr std::chrono::milliseconds kCameraSecondLookDelay{100};
    static constexpr auto kRemoteMixStreamId = "meeting_remote_mix";
    // A track event repeated within this time is handled once; keys are forgotten after the second.
    static constexpr qint64 kDuplicateTrackWindowMs = 1200;
    static constexpr qint64 kRecentTrackKeyLifetimeMs = 2400;
    // The speaking poll: a member speaks with a score above these (meeting_speech_score.h).
    static constexpr std::chrono::milliseconds kSpeechPollPeriod{280};
    static constexpr double kLocalSpeakingThreshold = 0.018;
    static constexpr double kRemoteSpeakingThreshold = 0.022;

    // The wait before reopen attempt `attempt` (from 0): 0, then 400 ms doubled per further attempt.
    static std::chrono::milliseconds reopenWait(int attempt);

    // `plugin` (none when WebRTC is unavailable: connect() then fails) must outlive the peer.
    static std::shared_ptr<MeetingSfuPeer> create(platform::WebRtcPlugin *plugin, webrtc::SfuSocketOpener opener,
                                                  im::ImSfuSession session);
    ~MeetingSfuPeer();

    // Once per peer. Throws MeetingSfuPeerError (or the plug-in's PlatformException) when the connection,
    // the capture, the socket (within 20 s) or the first offer fails; what was acquired stays until dispose().
    QCoro::Task<> connect(MeetingSfuConnectOptions options);
    // Releases everything; a second call does nothing. Never throws.
    QCoro::Task<> dispose();

    // Never throw.
    QCoro::Task<> setLocalMicEnabled(bool enabled);
    QCoro::Task<> setLocalCamEnabled(bool enabled);
    // The speaker: every remote audio track of the mix on or off.
    void setRemoteMixOutputEnabled(bool enabled);

    // Shares a screen or window (any screen without a source) on the video sender in place of the camera,
    // which stops; then runs `onChanged`. A refused capture or a failed sender change is thrown.
    QCoro::Task<> startDisplayCapture(std::function<void()> onChanged,
                                      std::optional<webrtc::DesktopCaptureSource> source);
    // Ends sharing; in a video meeting with the camera wanted the camera is captured again onto the
    // sender, else the sender sends nothing. Then runs `onChanged`. Never throws.
    QCoro::Task<> stopDisplayCapture(bool camOn, std::function<void()> onChanged, bool wantVideo);

    // A copy of the map from member user id to that member's remote stream.
    QMap<qint64, webrtc::MediaStreamPtr> remoteStreamsByUserId() const { return _remoteStreamsByUserId; }
    // The screen capture while it has video, else the camera and microphone stream (none before a capture).
    webrtc::MediaStreamPtr localPreviewStream() const;
    // The local stream "meeting_remote_mix" holding every remote audio track; none before the first one.
    webrtc::MediaStreamPtr remoteMixStream() const { return _remoteMixStream; }
    // Every reopen attempt after a drop failed: the meeting has no signalling until a later one succeeds.
    bool signalingLost() const { return m_signalingLost; }
    bool disposed() const { return _disposed; }

    // For the controller's diagnostics and the tests.
    const webrtc::PeerConnectionPtr &peerConnection() const { return _pc; }
    const webrtc::SfuSignalingChannel &signalingChannel() const { return *m_channel; }
    bool remoteDescriptionSet() const { return _remoteDescriptionSet; }
    // The socket URL with the token shown as "***", for log lines.
    QString wsUriForLog() const { return _wsUriForLog(); }

private:
    // The log area of every line the peer writes.
    static constexpr auto kLogArea = u"meeting_sfu";

    MeetingSfuPeer(platform::WebRtcPlugin *plugin, im::ImSfuSession session);
    void initialize(webrtc::SfuSocketOpener opener);
    bool live() const { return !_disposed && _pc; }
    void notifyChanged();
    void _notifyTracksChanged();

    // Local media (meeting_sfu_peer.cpp).
    QCoro::Task<webrtc::MediaStreamPtr> capture(QJsonObject constraints);
    QCoro::Task<> addReceiveOnlyOrMutedCapture();
    void reserveSendOnlyVideoSlot();
    webrtc::RtpSenderPtr _outboundVideoSender() const;
    void addToLocalStream(const webrtc::MediaStreamPtr &capture, webrtc::MediaKind kind);

    // Signalling (meeting_sfu_peer_signaling.cpp).
    QUrl _wsUri() const;
    QString _wsUriForLog() const;
    bool _send(const QJsonObject &frame);
    void _attachIceCandidateHandler();
    QCoro::Task<> _onMessage(QString type, QJsonObject frame);
    QCoro::Task<> onAnswer(QJsonObject frame);
    QCoro::Task<> onOffer(QJsonObject frame);
    QCoro::Task<> _applySfuRenegotiationOffer(QString sdp);
    QCoro::Task<> _ensureStableForRemoteOffer();
    QCoro::Task<> _flushPendingSfuRenegotiationOffers();
    QCoro::Task<> _drainIce();
    QCoro::Task<> _tryMeetingPcAddCandidate(webrtc::IceCandidate candidate);
    QCoro::Task<> sendOffer(webrtc::OfferOptions options = {});
    QCoro::Task<> _sendRenegotiationOffer();
    QCoro::Task<> _flushPendingLocalRenegotiation();
    void _startFirstAnswerWatchdog();
    void _cancelFirstAnswerWatchdog();
    void _logSignalingFailure(const QString &reason);

    // Recovery (meeting_sfu_peer_recovery.cpp).
    void _bindPeerTransportRecovery();
    void onConnectionState(webrtc::PeerConnectionState state);
    void onIceConnectionState(webrtc::IceConnectionState state);
    void startFailureRecovery(const QString &reason);
    void _scheduleConnectivityRecovery();
    QCoro::Task<> _runDeferredConnectivityRecovery(quint64 generation);
    void _cancelConnectivityRecoveryTimer();
    QCoro::Task<> _tryIceRestartOffer();
    QCoro::Task<> _onMeetingSfuWsDropped();
    QCoro::Task<> _reopenSfuSignaling();
    QCoro::Task<> afterSocketOpened();
    void _resetRemoteStateForRecovery(const QString &reason);

    // Speaking (meeting_sfu_peer_speaking.cpp).
    void _startSpeechLevelMonitor();
    QCoro::Task<> _pollSpeakingOnce();
    qint64 _userIdForRemoteAudioTrackId(const QString &trackId) const;

    // Remote media (meeting_sfu_peer_remote_media.cpp).
    void onTrack(webrtc::TrackEvent event);
    QCoro::Task<> pumpTrackEvents();
    void _onRemoteTrack(const webrtc::TrackEvent &event);
    bool _shouldSkipDuplicateRemoteTrack(const webrtc::TrackEvent &event);
    std::optional<qint64> _resolveRemoteUserIdFromTrackEvent(const webrtc::TrackEvent &event) const;
    std::optional<qint64> _uidFromTransceiversRecvTrack(const QString &sdp, const QString &trackId) const;
    void _putRemoteStreamForUid(qint64 userId, const webrtc::MediaStreamPtr &stream);
    void _mixRemoteAudio(const webrtc::MediaStreamTrackPtr &track);
    void _detachRemoteStreamAudioFromMix(const webrtc::MediaStreamPtr &stream, const webrtc::MediaStreamPtr &replacement);
    void replayRemoteTracksAfterReset();
    static void stopAndRelease(webrtc::MediaStreamPtr &stream);

    platform::WebRtcPlugin *m_plugin;
    const im::ImSfuSession _session;
    webrtc::PeerConnectionPtr _pc;
    webrtc::MediaStreamPtr _localStream;
    std::shared_ptr<webrtc::SfuSignalingChannel> m_channel;
    std::unique_ptr<async::Timer> _firstAnswerWatchdog;
    bool _loggedFirstInbound = false;
    bool _remoteDescriptionSet = false;
    bool _disposed = false;
    bool m_connectStarted = false;
    std::deque<webrtc::TrackEvent> m_trackEvents; // the track-event chain
    bool m_trackEventsPumping = false;
    std::unique_ptr<async::Timer> _connectivityRecoveryTimer;
    quint64 _connectivityGeneration = 0;
    std::optional<webrtc::IceConnectionState> _lastIceConnectionState;
    std::optional<webrtc::PeerConnectionState> _lastPeerConnectionState;
    bool _iceRestartInFlight = false;
    // An ICE-restart offer skipped because the signalling state was not stable: made at the next stable.
    bool m_iceRestartDeferred = false;
    bool _wsReopenInFlight = false;
    // The last local offer went out on a socket that dropped before its answer: offered again on the next.
    bool m_offerOnLostSocket = false;
    bool m_signalingLost = false;
    webrtc::MediaStreamPtr _displayStream;
    QString _lastRemoteOfferSdp;
    QString _lastRemoteAnswerSdp;
    bool _pendingLocalRenegotiation = false;
    bool _videoMeeting = false;
    qint64 _localUserId = 0;
    std::function<void(const QSet<qint64> &)> _onSpeakingChanged;
    std::function<void()> _onChanged;
    std::unique_ptr<async::Timer> _speechPollTimer;
    bool _speechPollBusy = false;
    QSet<qint64> _lastSpeakingUserIds;
    // The last "totalAudioEnergy" per statistics entry.
    MeetingSpeechScorer m_speechScorer;
    QMap<qint64, webrtc::MediaStreamPtr> _remoteStreamsByUserId;
    QSet<QString> _seenRemoteTrackIds;
    QHash<QString, qint64> _recentRemoteTrackKeys; // event key to epoch milliseconds
    QHash<QString, qint64> _midToUserId;
    // Every remote track accepted, by track id: what a reset of the remote state puts back afterwards.
    QHash<QString, webrtc::TrackEvent> m_acceptedTrackEvents;
    bool m_replayAfterReset = false;
    webrtc::MediaStreamPtr _remoteMixStream;
    bool _remoteMixOutputEnabled = true;
    bool _remoteResetInFlight = false;
};

} // namespace velmora::meeting
