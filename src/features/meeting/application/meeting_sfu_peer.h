#pragma once

#include "core/webrtc/desktop_capture_source.h"
#include "core/webrtc/im_sfu_session.h"
#include "core/webrtc/media_stream.h"
#include "core/webrtc/peer_connection.h"
#include "core/webrtc/sfu_peer_session.h"
#include "core/webrtc/sfu_recovery_rules.h"
#include "core/webrtc/sfu_socket.h"
#include "features/meeting/application/meeting_peer_media.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace velmora::platform {
class WebRtcPlugin;
}
namespace velmora::webrtc {
class SfuRecovery;
}
namespace velmora::meeting {

class MeetingRemoteMedia;
class MeetingScreenShare;
class MeetingShownVideo;
class MeetingSpeakingMonitor;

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
    // Told when the SFU says a member left the call with her own "bye" (she is leaving the meeting); a
    // member whose session was lost is not told, since she may come back on a new one.
    std::function<void(qint64 userId)> onMemberLeft;
    // The members whose video the page shows (setShownVideo); none: the page says nothing.
    std::optional<QSet<qint64>> shownVideoUserIds;
    // A video meeting: without it the camera counts as off and no video is sent.
    bool wantVideo = false;
};

// The media engine of one meeting call, without widgets: one peer connection to the SFU with its negotiation
// (core/webrtc/sfu_peer_session.h), the local capture, and its parts: the remote media gathered per member, the
// speaking monitor and the screen share. The meeting controller creates one per meeting call, calls connect() once,
// drives the microphone, camera and speaker, reads the getters whenever onChanged runs, and calls dispose() when it
// leaves.
//
// Recovery: core's SfuRecovery configured for a meeting. A transport that stays disconnected for 2 s gets the
// session's ICE-restart offer; an SFU that falls silent, a transport that never connects, an offer no one answers, a
// failed transport or a dropped socket reopen the socket (four attempts, 800 ms after the loss, then 400, 800 and
// 1600 ms after the one before, each at most 15 s) with the offer the new socket needs; a failed transport or a dropped
// socket clears the remote media first. A reopen that brings nothing back, every attempt failed, a session that
// outgrew its media sections (an SFU offer past SfuPeerSession::kMaxSections, which is refused) or an answer a
// reopened socket could not use: the room restores the meeting on a fresh SFU session (signalingLost()), and says so.
//
// Streams handed out stay the peer's: the page attaches them to renderers and never stops them. Qt thread only; every
// timer comes from async::timeSource(). Made with create(): its coroutines keep it alive.
class MeetingSfuPeer : public std::enable_shared_from_this<MeetingSfuPeer>
{
public:
    static constexpr std::chrono::milliseconds kReopenFirstWait{800};
    static constexpr int kReopenAttempts = 4;
    static constexpr std::chrono::milliseconds kReopenSocketLimit{15000};
    static constexpr std::chrono::milliseconds kCameraSecondLookDelay{100};

    // The wait before reopen attempt `attempt` (from 0): 800 ms, then 400 ms doubled per further attempt; none from the
    // fifth, when the series gives up.
    static std::optional<std::chrono::milliseconds> reopenWait(int attempt);

    // `plugin` (none when WebRTC is unavailable: connect() then fails) must outlive the peer.
    static std::shared_ptr<MeetingSfuPeer> create(platform::WebRtcPlugin *plugin, webrtc::SfuSocketOpener opener,
                                                  webrtc::ImSfuSession session);
    ~MeetingSfuPeer();

    // Once per peer. Throws MeetingSfuPeerError (or the plug-in's PlatformException) when the connection, the capture or
    // the first offer fails; what was acquired stays until dispose(). A socket that does not open (within 20 s) leaves
    // the session lost (signalingLost()) for the room to restore on a new one.
    QCoro::Task<> connect(MeetingSfuConnectOptions options);
    // Releases everything; a second call does nothing. Never throws.
    QCoro::Task<> dispose();

    // Never throw.
    QCoro::Task<> setLocalMicEnabled(bool enabled);
    QCoro::Task<> setLocalCamEnabled(bool enabled);
    // The speaker: every remote audio track of the mix on or off.
    void setRemoteMixOutputEnabled(bool enabled);
    // The members whose video the page shows now: the SFU is told (meeting_shown_video.h) and forwards only theirs, so
    // the video of the others stops arriving (their streams lose their video tracks) until they are shown again. Never
    // told, the SFU forwards every member's video.
    void setShownVideo(const QSet<qint64> &userIds);

    // Shares a screen or window (any screen without a source) on the video sender in place of the camera, which stops;
    // then runs `onChanged`. A refused capture or a failed sender change is thrown.
    QCoro::Task<> startDisplayCapture(std::function<void()> onChanged,
                                      std::optional<webrtc::DesktopCaptureSource> source);
    // Ends sharing; in a video meeting with the camera wanted the camera is captured again onto the sender, else the
    // sender sends nothing. Then runs `onChanged`. Never throws.
    QCoro::Task<> stopDisplayCapture(bool camOn, std::function<void()> onChanged, bool wantVideo);

    // A copy of the map from member user id to that member's remote stream.
    QMap<qint64, webrtc::MediaStreamPtr> remoteStreamsByUserId() const;
    // The screen capture while it has video, else the camera and microphone stream (none before a capture).
    webrtc::MediaStreamPtr localPreviewStream() const;
    // The local stream "meeting_remote_mix" holding every remote audio track; none before the first one.
    webrtc::MediaStreamPtr remoteMixStream() const;
    // The session cannot go on: the meeting is restored on a new SFU session (the room's recovery).
    bool signalingLost() const;
    // The SFU is not heard on the connection and a recovery is under way, or the session is being restored: the page
    // says the connection is lost.
    bool connectionLost() const;
    // The transport is connected, the SFU answers on it, and media arrived on it since (or the SFU announces none):
    // only then does a restored meeting count as restored. onChanged runs when this comes.
    bool mediaFlowing() const;

private:
    static constexpr auto kLogArea = MeetingPeerMedia::kLogArea;

    MeetingSfuPeer(platform::WebRtcPlugin *plugin, webrtc::ImSfuSession session);
    void initialize(webrtc::SfuSocketOpener opener);
    void _notifyTracksChanged();

    // Local media (meeting_sfu_peer.cpp).
    QCoro::Task<> addReceiveOnlyOrMutedCapture();
    void reserveSendOnlyVideoSlot();

    // Signalling (meeting_sfu_peer_signaling.cpp).
    QUrl _wsUri() const;
    QString _wsUriForLog() const;
    webrtc::SfuPeerSession::Hooks negotiationHooks();
    void _logSignalingFailure(const QString &reason);

    // Recovery (meeting_sfu_peer_recovery.cpp).
    std::shared_ptr<webrtc::SfuRecovery> makeRecovery();
    void recoveryChanged(webrtc::SfuRecoveryEvent event, const QString &reason);

    const webrtc::ImSfuSession _session;
    std::shared_ptr<MeetingPeerMedia> m_media;
    std::unique_ptr<MeetingRemoteMedia> m_remoteMedia;
    std::shared_ptr<MeetingSpeakingMonitor> m_speaking;
    std::shared_ptr<MeetingScreenShare> m_screen;
    std::unique_ptr<MeetingShownVideo> m_shownVideo;
    std::shared_ptr<webrtc::SfuRecovery> m_recovery;
    bool m_connectStarted = false;
    std::function<void(qint64 userId)> m_onMemberLeft;
};

} // namespace velmora::meeting
