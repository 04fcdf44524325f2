#pragma once

#include "core/navigation/route_args/im_route_args.h"
#include "core/webrtc/media_stream.h"
#include "core/webrtc/peer_connection.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace velmora::state {
class ProviderContainer;
}
namespace velmora::webrtc {
class SfuPeerSession;
class SfuRecovery;
enum class SfuTransportReport;
} // namespace velmora::webrtc

namespace velmora::im {

// What the hang-up tells the service: nothing, the "bye" that ends the other side's page, or that and the call log.
enum class ImRtcCallServerNotice { none, bye, byeAndCallLog };

// The connection ending the call: the text shown in place of the call, and what the service is told (none: what a
// failure tells, which the engine decides).
struct ImRtcCallEnd
{
    std::optional<QString> errorText;
    std::optional<ImRtcCallServerNotice> notice;
};

// A call's media connection to the SFU and the call's rules for keeping it: the peer connection carrying the local
// media, negotiated by core's SfuPeerSession, the first offer with its watchdog and its one retry, what the SFU's "bye"
// and "peer_left" mean, and core's SfuRecovery configured for a call: before the first answer a dropped socket or a
// failed transport ends the call; after it, reconnect attempts 700 ms, 1.4 s and then every 2 s after the one before,
// as long as the call lasts, each from the second asking the service for the call's SFU session again (a new one makes
// the media connection start over on it); 75 s after media last arrived the call ends. A session that cannot go on
// (its sections outgrew, an answer a reopened socket could not use) starts over at once.
//
// Qt thread only; the waits come from async::timeSource(). Made with create(): its coroutines keep it alive.
class ImRtcCallConnection : public std::enable_shared_from_this<ImRtcCallConnection>
{
public:
    static constexpr std::chrono::milliseconds kDuplicateOfferWindow{4000};
    static constexpr std::chrono::milliseconds kMediaLossLimit{75000};

    // The wait before reconnect attempt n (from 0): 700 ms doubled per attempt, at most 2 s, so that the end of any
    // outage is followed by an attempt within 2 s.
    static std::chrono::milliseconds sfuReconnectDelay(int attempt);

    struct Hooks
    {
        // The call runs and its page is shown.
        std::function<bool()> running;
        std::function<void(const webrtc::TrackEvent &event)> remoteTrack;
        // Something shown may have changed.
        std::function<void()> changed;
        // The media connection started over on `fresh` for a new SFU session: remote media show afresh.
        std::function<void(const webrtc::PeerConnectionPtr &fresh)> startedOver;
        std::function<void(ImRtcCallEnd end)> ended;
    };

    // The container must outlive the connection.
    static std::shared_ptr<ImRtcCallConnection> create(state::ProviderContainer &container,
                                                       const ImRtcCallRouteArgs &args, Hooks hooks);
    ~ImRtcCallConnection();

    // The call's peer connection from now on, carrying the tracks of `localStream`.
    void adopt(webrtc::PeerConnectionPtr pc, webrtc::MediaStreamPtr localStream);
    // The socket and the first offer; a socket that does not open ends the call.
    QCoro::Task<> _bootstrapSfuSignaling();

    const webrtc::PeerConnectionPtr &peerConnection() const;
    // The SFU has described the call on this or an earlier connection: the call is established.
    bool established() const;
    // In the background the connectivity recovery and the media-loss limit wait for the return.
    void holdRecovery(bool held);
    // The connection's state handled as a report of it; what it meant.
    webrtc::SfuTransportReport recheckTransport();

    // The call ends: no frame, drop or timer is handled any more.
    void stop();
    // The SFU's "bye" (never buffered), then the socket closed.
    QCoro::Task<> sayByeAndClose();
    // The peer connection closed, its events let go of first.
    void closePeerConnection();

private:
    ImRtcCallConnection(state::ProviderContainer &container, const ImRtcCallRouteArgs &args, Hooks hooks);
    void initialize();
    std::shared_ptr<webrtc::SfuPeerSession> makeSfuPeerSession();
    std::shared_ptr<webrtc::SfuRecovery> makeRecovery();
    bool running() const;
    QUrl socketUrl() const;
    QString socketTimeoutText() const;
    void attachPeerConnectionHandlers(const webrtc::PeerConnectionPtr &pc);
    webrtc::PeerConnectionPtr freshConnection();

    // Signalling (im_rtc_call_signaling.cpp).
    QCoro::Task<bool> _openAndBindSfuWebSocket();
    QCoro::Task<> onOtherSfuFrame(QString type, QJsonObject frame);
    void onSfuPeerLeft(const QJsonObject &frame);
    void onSfuOfferFailed(bool unstable);
    QCoro::Task<> _onImFirstAnswerWatchdogFired();
    QCoro::Task<> _retryBootstrapSfuSignalingOnce(QString reason);
    // `notice`: none for what a failure tells.
    void _handleSfuChannelClosedUnexpectedly(std::optional<ImRtcCallServerNotice> notice);

    // Recovery (im_rtc_call_recovery.cpp).
    // The session cannot go on (its sections outgrew, an answer a reopened socket could not use): a new one at once;
    // before the call is established, the signalling retry.
    void onSessionCannotGoOn(const QString &reason);
    void onRecoveryEnded(const QString &reason);
    // The call's SFU session as the service gives it now; true when it is a new one.
    QCoro::Task<bool> askForSfuSessionAgain();

    state::ProviderContainer &m_container;
    const ImRtcCallRouteArgs m_args;
    Hooks m_hooks;
    // The route's SFU session, or the one the service gave when a reconnect asked again.
    webrtc::ImSfuSession m_sfuSession;
    std::shared_ptr<webrtc::SfuPeerSession> m_session;
    std::shared_ptr<webrtc::SfuRecovery> m_recovery;
    webrtc::MediaStreamPtr m_localStream;
    bool m_signalingRetryUsed = false;
    bool m_sfuShutdown = false;
};

} // namespace velmora::im
