#pragma once

#include "core/navigation/route_args/im_route_args.h"
#include "core/platform/app_lifecycle_state.h"
#include "core/realtime/event_listeners.h"
#include "core/state/consumer_scope.h"
#include "core/webrtc/media_stream.h"
#include "core/webrtc/peer_connection.h"
#include "features/im/application/call_engine/im_rtc_call_clock.h"
#include "features/im/application/call_engine/im_rtc_call_connection.h"
#include "features/im/application/call_engine/im_rtc_call_remote_media.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace velmora::state {
class ProviderContainer;
}

namespace velmora::im {

class ImRtcCallBackgroundHold;
class ImRtcCallQualityHints;
struct ImCallSignal;

// One one-to-one or group, voice or video call over the SFU, without widgets. The call page creates it, calls start()
// once it is shown, paints what it exposes on changed() and tells it when the user hangs up or the page goes away. The
// engine composes the call's parts: the media connection with its recovery (ImRtcCallConnection), what is shown of the
// other members (ImRtcCallRemoteMedia), the clock, the sender quality hints and the background hold; it keeps the
// captured devices and the hang-up.
//
// The hang-up runs for seconds (SFU "bye", socket close, the service's "bye" and the call log, each bounded) and may
// outlive the page: the engine keeps itself alive until its hang-up has finished and after the hang-up's first,
// synchronous step only emits signals, which reach a page that is gone no more.
//
// Both sides run the same engine: the caller right after posting its invite, the callee after taking the call; each
// opens its own socket and sends its own offer, and a side learns that the other is there only when the first remote
// track arrives. Qt thread only; every timer comes from async::timeSource().
class ImRtcCallEngine : public QObject, public std::enable_shared_from_this<ImRtcCallEngine>
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kByeSignalLimit{6000};
    static constexpr std::chrono::milliseconds kCallLogLimit{4000};

    using GroupTile = ImRtcCallRemoteMedia::GroupTile;

    // The container must outlive the engine's hang-up.
    static std::shared_ptr<ImRtcCallEngine> create(state::ProviderContainer &container, ImRtcCallRouteArgs args);
    ~ImRtcCallEngine() override;

    // --- what the page does ---
    // Starts the call (once): capture, peer connection, signalling.
    void start();
    // The end button or the back action during the call: tells the SFU and the service, writes the call log and leaves
    // the route.
    void hangUp();
    // The page has gone: nothing is shown any more; a call still running is hung up as by the end button, without
    // leaving any route.
    void pageDisposed();
    void setLocalVideoIsMain(bool localIsMain);

    // --- what the page shows ---
    const ImRtcCallRouteArgs &routeArgs() const { return m_args; }
    // The failure shown in place of the call.
    const std::optional<QString> &errorText() const { return m_errorText; }
    bool ended() const { return m_ended; }
    // The hang-up has finished: everything is released.
    bool hungUp() const { return m_hungUp; }
    // The route may be left: the call has ended.
    bool routePopAllowed() const { return m_ended; }
    // The SFU has described the call: it is established.
    bool remoteDescriptionSet() const { return m_connection->established(); }
    // The other side's media have arrived: the call counts as answered ("通话中").
    bool remoteMediaStarted() const { return m_clock.remoteMediaStarted(); }
    // Whole seconds shown on the clock (the caller's include the ringing); none before it starts.
    std::optional<qint64> shownDurationSeconds() const { return m_clock.shownDurationSeconds(); }
    const webrtc::MediaStreamPtr &localStream() const { return m_localStream; }
    // What the remote renderer shows: one-to-one, the remote stream; group, the mix of remote audio.
    const webrtc::MediaStreamPtr &remoteRendererStream() const { return m_remoteMedia.rendererStream(); }
    // Raised whenever the remote renderers must attach again.
    int remoteRendererBinding() const { return m_remoteMedia.rendererBinding(); }
    // A group call's remote video streams in arrival order, at most nine.
    const std::vector<GroupTile> &groupTiles() const { return m_remoteMedia.groupTiles(); }
    // One-to-one video layout: the local preview is the large picture.
    bool localVideoIsMain() const { return m_remoteMedia.localVideoIsMain(); }
    const webrtc::PeerConnectionPtr &peerConnection() const { return m_connection->peerConnection(); }

Q_SIGNALS:
    // Something shown changed: the page repaints from the getters.
    void changed();
    // Leave the call route after the next frame (the call ended by the user, the other side or a failure).
    void leaveRequested();
    // The hang-up has released everything (tests and the end-to-end driver wait for it).
    void hangUpFinished();

private:
    ImRtcCallEngine(state::ProviderContainer &container, ImRtcCallRouteArgs args);
    void initialize();
    bool running() const;
    ImRtcCallConnection::Hooks connectionHooks();
    std::unique_ptr<ImRtcCallBackgroundHold> makeBackgroundHold();

    QCoro::Task<> _bootstrap();
    void onRemoteTrack(const webrtc::TrackEvent &event);
    void onStartedOver(const webrtc::PeerConnectionPtr &fresh);
    void onConnectionEnded(ImRtcCallEnd end);
    QCoro::Task<> showBackgroundOverlay();
    void releaseCapture();
    void stopCallTimers();

    // What a failure tells the service: the other side of a one-to-one call that had connected learns at once that the
    // call is over; before that, and in a group call, nobody is told.
    ImRtcCallServerNotice failureNotice() const;
    QCoro::Task<> _hangup(ImRtcCallServerNotice notice, bool popRoute);
    void _onRealtimeEnvelope(const ImCallSignal &signal);

    state::ProviderContainer &m_container;
    const ImRtcCallRouteArgs m_args;
    state::ConsumerScope m_scope;
    realtime::Registration m_callSignals;
    std::shared_ptr<ImRtcCallConnection> m_connection;
    ImRtcCallRemoteMedia m_remoteMedia;
    ImRtcCallClock m_clock;
    std::shared_ptr<ImRtcCallQualityHints> m_qualityHints;
    std::unique_ptr<ImRtcCallBackgroundHold> m_backgroundHold;
    webrtc::MediaStreamPtr m_localStream;
    std::optional<QString> m_errorText;
    bool m_bootstrapStarted = false;
    bool m_pageShown = true;
    bool m_ended = false;
    bool m_hungUp = false;
};

} // namespace velmora::im
