// The call engine: it makes the call's parts and wires them (what the connection reports reaches the remote media, the
// clock), starts the call (capture, peer connection, first signalling), follows the other
// side's realtime call signals and hangs up.

#include "features/im/application/call_engine/im_rtc_call_engine.h"

#include "core/async/finish_within.h"
#include "core/async/fire_and_forget.h"
#include "core/async/time_source.h"
#include "core/log/log.h"
#include "core/platform/platform_exception.h"
#include "core/platform/platform_providers.h"
#include "core/state/provider_container.h"
#include "core/webrtc/sfu_connectivity_recovery.h"
#include "core/webrtc/webrtc_plugin.h"
#include "features/im/application/call_engine/im_rtc_call_background_hold.h"
#include "features/im/application/call_engine/im_rtc_call_background_overlay.h"
#include "features/im/application/call_engine/im_rtc_call_log_area.h"
#include "features/im/application/call_engine/im_rtc_call_quality_hints.h"
#include "features/im/application/call_engine/im_send_call_log.h"
#include "features/im/application/realtime/im_call_signals.h"
#include "features/im/data/im_repository.h"
#include "screen_kit/failure_texts.h"

#include <QJsonArray>

#include <algorithm>

namespace velmora::im {
namespace {
constexpr qint64 kMaxCallLogSeconds = 86400;

QJsonObject captureConstraints(bool video)
{
    if (!video)
        return {{QStringLiteral("audio"), true}, {QStringLiteral("video"), false}};
    return {{QStringLiteral("audio"), true},
            {QStringLiteral("video"),
             QJsonObject{{QStringLiteral("facingMode"), QStringLiteral("user")},
                         {QStringLiteral("width"), QJsonObject{{QStringLiteral("ideal"), 1280}}},
                         {QStringLiteral("height"), QJsonObject{{QStringLiteral("ideal"), 720}}},
                         {QStringLiteral("frameRate"),
                          QJsonObject{{QStringLiteral("ideal"), 30}, {QStringLiteral("max"), 30}}}}}};
}

} // namespace

std::shared_ptr<ImRtcCallEngine> ImRtcCallEngine::create(state::ProviderContainer &container, ImRtcCallRouteArgs args)
{
    std::shared_ptr<ImRtcCallEngine> engine(new ImRtcCallEngine(container, std::move(args)));
    engine->initialize();
    return engine;
}

ImRtcCallEngine::ImRtcCallEngine(state::ProviderContainer &container, ImRtcCallRouteArgs args)
    : m_container(container)
    , m_args(std::move(args))
    , m_scope(container)
    , m_remoteMedia(m_args.isGroup, m_args.isVideo)
    , m_clock([this] {
        if (running())
            Q_EMIT changed();
    })
    , m_qualityHints(ImRtcCallQualityHints::create())
{ }

ImRtcCallEngine::~ImRtcCallEngine() = default;

void ImRtcCallEngine::initialize()
{
    const std::weak_ptr<ImRtcCallEngine> weak = weak_from_this();
    m_connection = ImRtcCallConnection::create(m_container, m_args, connectionHooks());
    m_backgroundHold = makeBackgroundHold();

    // From creation to the page's end: the other side's "bye" and "decline", as the realtime dispatcher hands them on.
    m_callSignals
        = imListenToCallSignals(m_container, m_args.conversationId, m_args.callId, [weak](const ImCallSignal &signal) {
              if (auto engine = weak.lock())
                  engine->_onRealtimeEnvelope(signal);
          });
    // From creation to the page's end: the application going to the background and coming back.
    m_scope.listen(platform::appLifecycleStateProvider, [weak](platform::AppLifecycleState state) {
        if (auto engine = weak.lock())
            engine->m_backgroundHold->didChangeAppLifecycleState(state);
    });
}

ImRtcCallConnection::Hooks ImRtcCallEngine::connectionHooks()
{
    const std::weak_ptr<ImRtcCallEngine> weak = weak_from_this();
    ImRtcCallConnection::Hooks hooks;
    hooks.running = [weak] {
        const auto engine = weak.lock();
        return engine && engine->running();
    };
    hooks.remoteTrack = [weak](const webrtc::TrackEvent &event) {
        if (auto engine = weak.lock())
            engine->onRemoteTrack(event);
    };
    hooks.changed = [weak] {
        if (auto engine = weak.lock())
            Q_EMIT engine->changed();
    };
    hooks.startedOver = [weak](const webrtc::PeerConnectionPtr &fresh) {
        if (auto engine = weak.lock())
            engine->onStartedOver(fresh);
    };
    hooks.ended = [weak](ImRtcCallEnd end) {
        if (auto engine = weak.lock())
            engine->onConnectionEnded(std::move(end));
    };
    return hooks;
}

std::unique_ptr<ImRtcCallBackgroundHold> ImRtcCallEngine::makeBackgroundHold()
{
    ImRtcCallBackgroundHold::Hooks hooks;
    hooks.running = [this] { return running(); };
    hooks.established = [this] { return m_bootstrapStarted && !m_ended && !m_errorText; };
    hooks.backgrounded = [this] {
        m_connection->holdRecovery(true);
        if (m_pageShown && !m_ended && !m_errorText)
            async::fireAndForget(showBackgroundOverlay(), "im_rtc_overlay");
    };
    hooks.returned = [this] { m_connection->holdRecovery(false); };
    hooks.recheckHealthy = [this] {
        const webrtc::PeerConnectionPtr &pc = m_connection->peerConnection();
        if (!pc)
            return false;
        log::write(kImRtcCallLogArea, u"resume_recheck", {{"state", webrtc::toString(pc->connectionState())}});
        // As a report of the state would: the connectivity recovery and the media-loss limit.
        return m_connection->recheckTransport() == webrtc::SfuTransportReport::healthy;
    };
    hooks.nudge = [this] {
        m_remoteMedia._nudgeImRtcVideoRenderersSync();
        Q_EMIT changed();
    };
    auto hold = std::make_unique<ImRtcCallBackgroundHold>(m_args.isVideo, std::move(hooks));
    hold->setParent(this);
    return hold;
}

bool ImRtcCallEngine::running() const
{
    return m_pageShown && !m_ended;
}

void ImRtcCallEngine::start()
{
    if (m_bootstrapStarted || !running())
        return;
    m_bootstrapStarted = true;
    async::fireAndForget(_bootstrap(), "im_rtc_bootstrap");
}

void ImRtcCallEngine::hangUp()
{
    async::fireAndForget(_hangup(ImRtcCallServerNotice::byeAndCallLog, true), "im_rtc_hangup");
}

void ImRtcCallEngine::pageDisposed()
{
    if (!m_pageShown)
        return;
    m_pageShown = false;
    stopCallTimers();
    m_scope.clear();
    m_callSignals.cancel();
    // Nothing shows the call any more: the camera and microphone stop now, not when the hang-up ends.
    if (m_localStream)
        m_localStream->stopAll();
    if (!m_ended)
        async::fireAndForget(_hangup(ImRtcCallServerNotice::byeAndCallLog, false), "im_rtc_hangup");
}

void ImRtcCallEngine::setLocalVideoIsMain(bool localIsMain)
{
    if (m_remoteMedia.setLocalVideoIsMain(localIsMain))
        Q_EMIT changed();
}

QCoro::Task<> ImRtcCallEngine::_bootstrap()
{
    auto keep = shared_from_this();
    if (!m_args.sfuSession.isValid()) {
        m_errorText = QStringLiteral("SFU 会话无效，请返回重试");
        Q_EMIT changed();
        co_return;
    }
    try {
        platform::WebRtcPlugin *plugin = m_container.read(platform::webRtcPluginProvider);
        if (!plugin)
            throw platform::PlatformException(QStringLiteral("webrtc-unavailable"), QStringLiteral("WebRTC 不可用"));

        auto capture = plugin->getUserMedia(captureConstraints(m_args.isVideo));
        webrtc::MediaStreamPtr stream = co_await capture;
        if (!running()) {
            // The page went away or the call ended while the devices were opening.
            if (stream)
                stream->stopAll();
            co_return;
        }
        m_localStream = stream;
        Q_EMIT changed();

        m_connection->adopt(plugin->createPeerConnection(m_args.sfuSession.rtcConfiguration()), m_localStream);
        m_clock.callStarted(m_args.isCaller);

        auto signaling = m_connection->_bootstrapSfuSignaling();
        co_await signaling;
        if (!running())
            co_return;
        if (m_args.isVideo)
            m_qualityHints->schedule(m_connection->peerConnection());
        Q_EMIT changed();
    } catch (const std::exception &) {
        if (!running())
            co_return;
        const QString failure = kit::failureText(std::current_exception());
        m_errorText = QStringLiteral("通话初始化失败：") + failure;
        log::write(kImRtcCallLogArea, u"bootstrap_failed", {{"error", failure}});
        // The camera and microphone are not held for a call that cannot start.
        releaseCapture();
        Q_EMIT changed();
    }
}

void ImRtcCallEngine::releaseCapture()
{
    if (!m_localStream)
        return;
    m_localStream->stopAll();
    m_localStream.reset();
}

void ImRtcCallEngine::onRemoteTrack(const webrtc::TrackEvent &event)
{
    if (!running() || !event.track)
        return;
    m_remoteMedia._onImRtcRemoteTrack(event);
    m_clock.remoteMediaArrived(m_args.isCaller);
    Q_EMIT changed();
}

void ImRtcCallEngine::onStartedOver(const webrtc::PeerConnectionPtr &fresh)
{
    m_remoteMedia._disposeGroupRemoteMedia();
    if (m_args.isVideo)
        m_qualityHints->schedule(fresh);
    Q_EMIT changed();
}

void ImRtcCallEngine::onConnectionEnded(ImRtcCallEnd end)
{
    if (!running())
        return;
    if (end.errorText)
        m_errorText = end.errorText;
    async::fireAndForget(_hangup(end.notice.value_or(failureNotice()), true), "im_rtc_hangup");
}

QCoro::Task<> ImRtcCallEngine::showBackgroundOverlay()
{
    auto keep = shared_from_this();
    auto trying = imRtcCallTryShowBackgroundOverlay(m_args.isVideo, m_args.title);
    const platform::AppBackgroundOverlayTryResult result = co_await trying;
    // Where the platform asks the user for the overlay permission, this is where it would; the desktop never answers
    // so.
    if (result == platform::AppBackgroundOverlayTryResult::deniedNoPermission && m_pageShown)
        log::write(kImRtcCallLogArea, u"overlay_permission_missing");
}

void ImRtcCallEngine::stopCallTimers()
{
    m_backgroundHold->stop();
    m_clock.stop();
    m_qualityHints->stop();
}

ImRtcCallServerNotice ImRtcCallEngine::failureNotice() const
{
    return !m_args.isGroup && remoteDescriptionSet() ? ImRtcCallServerNotice::bye : ImRtcCallServerNotice::none;
}

QCoro::Task<> ImRtcCallEngine::_hangup(ImRtcCallServerNotice notice, bool popRoute)
{
    if (m_ended)
        co_return;
    auto keep = shared_from_this();

    // 1. What the later steps need, captured while everything is there.
    std::optional<ImRepository> repository;
    try {
        repository = m_container.read(imRepositoryProvider);
    } catch (const std::exception &failure) {
        log::write(kImRtcCallLogArea, u"hangup_no_repository", {{"error", failure.what()}});
    }
    const qint64 conversationId = m_args.conversationId;
    const QString callId = m_args.callId;

    // 2. Stop the engine at once: from here every handler, timer and frame finds the call ended.
    m_connection->stop();
    m_ended = true;
    stopCallTimers();
    const std::optional<qint64> remoteMediaStartedAtMs = m_clock.remoteMediaStartedAtMs();
    const qint64 endedAtMs = async::timeSource().monotonicMs();
    Q_EMIT changed();

    // 3. The page leaves the route after the next frame.
    if (popRoute)
        Q_EMIT leaveRequested();

    // 5. Group media; 6. the SFU's "bye" (never buffered); 7. the socket.
    m_remoteMedia._disposeGroupRemoteMedia();
    auto closing = m_connection->sayByeAndClose();
    co_await closing;

    // 8. The service: the other side's page ends on the "bye"; the call log records the call.
    if (notice != ImRtcCallServerNotice::none && repository) {
        auto bye = repository->postCallSignal(conversationId, callId, QStringLiteral("bye"), {});
        auto byeWithin = async::finishWithin(std::move(bye), kByeSignalLimit, "im_rtc_bye");
        co_await byeWithin;
        if (notice == ImRtcCallServerNotice::byeAndCallLog && conversationId > 0) {
            const bool answered = remoteMediaStartedAtMs.has_value();
            const ImCallLogEnd end = !answered && m_args.isCaller ? ImCallLogEnd::cancel : ImCallLogEnd::hangup;
            const qint64 seconds = answered
                ? std::clamp<qint64>((endedAtMs - *remoteMediaStartedAtMs) / 1000, 0, kMaxCallLogSeconds)
                : 0;
            auto callLog = imSendCallLog(m_container, conversationId, end, m_args.isVideo, seconds);
            auto callLogWithin = async::finishWithin(std::move(callLog), kCallLogLimit, "im_rtc_call_log");
            co_await callLogWithin;
        }
    }

    // 9. The peer connection; 10. the captured devices; 11. what the renderers showed.
    m_connection->closePeerConnection();
    releaseCapture();
    m_remoteMedia._disposeGroupRemoteMedia();
    Q_EMIT changed();
    log::write(kImRtcCallLogArea, u"hangup_done", {{"call_id", callId}, {"notice", int(notice)}});
    m_hungUp = true;
    Q_EMIT hangUpFinished();
}

void ImRtcCallEngine::_onRealtimeEnvelope(const ImCallSignal &signal)
{
    // The dispatcher hands on only this call's signals, and none of this user's own.
    if (signal.kind != u"bye" && signal.kind != u"decline")
        return;
    // A group call ends only by this side's own hang-up or a failure.
    if (m_args.isGroup || !running())
        return;
    log::write(kImRtcCallLogArea, u"remote_call_signal", {{"kind", signal.kind}, {"call_id", m_args.callId}});
    async::fireAndForget(_hangup(ImRtcCallServerNotice::none, true), "im_rtc_hangup");
}

} // namespace velmora::im
