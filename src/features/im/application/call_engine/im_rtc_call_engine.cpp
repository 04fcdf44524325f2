// The call engine's life: creation, the start of the call (capture, peer connection, first signalling,
// sender quality hints, the clock), the hang-up and the other side's realtime call signals. Signalling is
// in im_rtc_call_signaling.cpp, remote media in im_rtc_call_remote_media.cpp.

#include "features/im/application/call_engine/im_rtc_call_engine.h"

#include "core/async/finish_within.h"
#include "core/async/fire_and_forget.h"
#include "core/async/time_source.h"
#include "core/log/log.h"
#include "core/platform/platform_exception.h"
#include "core/platform/platform_providers.h"
#include "core/state/provider_container.h"
#include "core/webrtc/sfu_peer_session.h"
#include "core/webrtc/webrtc_plugin.h"
#include "features/im/application/call_engine/im_send_call_log.h"
#include "features/im/application/realtime/im_call_signals.h"
#include "features/im/data/im_repository.h"

#include <QJsonArray>

#include <algorithm>

namespace velmora::im {
namespace {

constexpr std::chrono::milliseconds kQualityHintsFirstDelay{500};
constexpr std::chrono::milliseconds kQualityHintsSecondDelay{2200};
constexpr int kMaxVideoBitrate = 2500000;
constexpr qint64 kMaxCallLogSeconds = 86400;

QString failureText(const std::exception &failure)
{
    if (const auto *platform = dynamic_cast<const platform::PlatformException *>(&failure))
        return platform->message().isEmpty() ? platform->code() : platform->message();
    return QString::fromUtf8(failure.what());
}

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
    , m_sfuSession(m_args.sfuSession)
    , m_scope(container)
{
}

ImRtcCallEngine::~ImRtcCallEngine() = default;

void ImRtcCallEngine::initialize()
{
    const std::weak_ptr<ImRtcCallEngine> weak = weak_from_this();
    m_session = makeSfuPeerSession();

    // From creation to the page's end: the other side's "bye" and "decline", as the realtime dispatcher
    // hands them on.
    m_callSignals = imListenToCallSignals(m_container, m_args.conversationId, m_args.callId,
                                          [weak](const ImCallSignal &signal) {
                                              if (auto engine = weak.lock())
                                                  engine->_onRealtimeEnvelope(signal);
                                          });
    // From creation to the page's end: the application going to the background and coming back.
    m_scope.listen(platform::appLifecycleStateProvider, [weak](platform::AppLifecycleState state) {
        if (auto engine = weak.lock())
            engine->didChangeAppLifecycleState(state);
    });
    m_observingLifecycle = true;
}

std::shared_ptr<webrtc::SfuPeerSession> ImRtcCallEngine::makeSfuPeerSession()
{
    const std::weak_ptr<ImRtcCallEngine> weak = weak_from_this();
    webrtc::SfuPeerSession::Hooks hooks;
    hooks.active = [weak] {
        const auto engine = weak.lock();
        return engine && engine->running();
    };
    hooks.otherFrame = [weak](QString type, QJsonObject frame) -> QCoro::Task<> {
        if (auto engine = weak.lock())
            co_await engine->onOtherSfuFrame(std::move(type), std::move(frame));
    };
    hooks.dropped = [weak](QString reason) {
        if (auto engine = weak.lock())
            engine->_onSfuWebSocketDropped(reason);
    };
    hooks.described = [weak] {
        if (auto engine = weak.lock())
            engine->_cancelImFirstAnswerWatchdog();
    };
    hooks.offerFailed = [weak](bool unstable) {
        if (auto engine = weak.lock())
            engine->onSfuOfferFailed(unstable);
    };
    const auto changed = [weak] {
        if (auto engine = weak.lock())
            Q_EMIT engine->changed();
    };
    hooks.negotiated = changed;
    hooks.restarted = changed;
    hooks.transportReported = [weak](webrtc::SfuTransportReport report, QString reason) {
        if (auto engine = weak.lock())
            engine->onTransportReport(report, reason);
    };
    return webrtc::SfuPeerSession::create(
        m_container.read(webrtc::sfuSocketOpenerProvider),
        {.area = QString::fromUtf16(kLogArea), .repeatedOfferWindow = kDuplicateOfferWindow}, std::move(hooks));
}

bool ImRtcCallEngine::remoteDescriptionSet() const
{
    return m_describedOnEarlierSession || m_session->remoteDescriptionSet();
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
    async::fireAndForget(_hangup(ServerNotice::byeAndCallLog, true), "im_rtc_hangup");
}

void ImRtcCallEngine::pageDisposed()
{
    if (!m_pageShown)
        return;
    m_pageShown = false;
    m_observingLifecycle = false;
    stopCallTimers();
    m_scope.clear();
    m_callSignals.cancel();
    // Nothing shows the call any more: the camera and microphone stop now, not when the hang-up ends.
    if (m_localStream)
        m_localStream->stopAll();
    if (!m_ended)
        async::fireAndForget(_hangup(ServerNotice::byeAndCallLog, false), "im_rtc_hangup");
}

void ImRtcCallEngine::setLocalVideoIsMain(bool localIsMain)
{
    if (m_localVideoIsMain == localIsMain)
        return;
    m_localVideoIsMain = localIsMain;
    Q_EMIT changed();
}

std::optional<qint64> ImRtcCallEngine::shownDurationSeconds() const
{
    if (!m_callClockStartedAtMs)
        return std::nullopt;
    return std::max<qint64>(0, (async::timeSource().monotonicMs() - *m_callClockStartedAtMs) / 1000);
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

        adoptPeerConnection(plugin->createPeerConnection(m_sfuSession.rtcConfiguration()));

        if (m_args.isCaller && !m_callClockStartedAtMs) {
            m_callClockStartedAtMs = async::timeSource().monotonicMs();
            _ensureCallDurationTicker();
        }

        auto signaling = _bootstrapSfuSignaling();

        co_await signaling;
        if (!running())
            co_return;
        if (m_args.isVideo)
            scheduleQualityHints(kQualityHintsFirstDelay, 0);
        Q_EMIT changed();
    } catch (const std::exception &failure) {
        if (!running())
            co_return;
        m_errorText = QStringLiteral("通话初始化失败：") + failureText(failure);
        log::write(kLogArea, u"bootstrap_failed", {{"error", failureText(failure)}});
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

void ImRtcCallEngine::adoptPeerConnection(webrtc::PeerConnectionPtr pc)
{
    m_peerConnection = std::move(pc);
    m_session->setPeerConnection(m_peerConnection);
    attachPeerConnectionHandlers();
    for (const webrtc::MediaStreamTrackPtr &track : m_localStream->tracks())
        m_peerConnection->addTrack(track, {m_localStream->id()});
}

void ImRtcCallEngine::closePeerConnection()
{
    if (!m_peerConnection)
        return;
    // Its last reports and tracks concern nobody any more.
    m_peerConnection->events = {};
    m_peerConnection->close();
    m_peerConnection.reset();
    m_session->setPeerConnection(nullptr);
}

void ImRtcCallEngine::attachPeerConnectionHandlers()
{
    const std::weak_ptr<ImRtcCallEngine> weak = weak_from_this();
    webrtc::PeerConnectionEvents &events = m_peerConnection->events;
    events.onTrack = [weak](const webrtc::TrackEvent &event) {
        if (auto engine = weak.lock())
            engine->onRemoteTrack(event);
    };
    events.onSignalingStateChange = [](webrtc::SignalingState state) {
        log::write(kLogArea, u"pc_signaling", {{"state", webrtc::toString(state)}});
    };
}

void ImRtcCallEngine::scheduleQualityHints(std::chrono::milliseconds wait, int attempt)
{
    // On a timer of the engine's own, stopped with the call: no wait outlives it. The second look is
    // scheduled from inside the first timer's timeout, which therefore goes after this turn.
    if (m_qualityHintsTimer)
        m_qualityHintsTimer.release()->deleteLater();
    m_qualityHintsTimer = async::timeSource().createTimer();
    m_qualityHintsTimer->setSingleShot(true);
    connect(m_qualityHintsTimer.get(), &async::Timer::timeout, this, [this, attempt] {
        if (running() && m_peerConnection)
            async::fireAndForget(_applyImRtcOutboundVideoQualityHints(attempt), "im_rtc_quality_hints");
    });
    m_qualityHintsTimer->start(wait);
}

QCoro::Task<> ImRtcCallEngine::_applyImRtcOutboundVideoQualityHints(int attempt)
{
    auto keep = shared_from_this();
    bool applied = false;
    try {
        for (const webrtc::RtpSenderPtr &sender : m_peerConnection->senders()) {
            const webrtc::MediaStreamTrackPtr track = sender->track();
            if (!track || track->kind() != webrtc::MediaKind::video)
                continue;
            webrtc::RtpParameters parameters = sender->parameters();
            if (parameters.encodings.empty())
                continue;
            for (webrtc::RtpEncodingParameters &encoding : parameters.encodings)
                encoding.maxBitrate = kMaxVideoBitrate;
            parameters.degradationPreference = webrtc::DegradationPreference::maintainResolution;
            auto setting = sender->setParameters(parameters);
            co_await setting;
            applied = true;
        }
    } catch (const std::exception &failure) {
        log::write(kLogArea, u"quality_hints_failed", {{"error", failureText(failure)}});
    }
    if (!applied && attempt == 0 && running())
        scheduleQualityHints(kQualityHintsSecondDelay, 1);
}

void ImRtcCallEngine::_ensureCallDurationTicker()
{
    if (m_ended || !m_callClockStartedAtMs || m_durationTicker)
        return;
    m_durationTicker = async::timeSource().createTimer();
    connect(m_durationTicker.get(), &async::Timer::timeout, this, [this] {
        if (!running()) {
            _cancelCallDurationTicker();
            return;
        }
        Q_EMIT changed();
    });
    m_durationTicker->start(std::chrono::seconds(1));
}

void ImRtcCallEngine::_cancelCallDurationTicker()
{
    if (!m_durationTicker)
        return;
    m_durationTicker->stop();
    // Stopping may happen inside the ticker's own timeout: let it go after this turn.
    m_durationTicker.release()->deleteLater();
}

void ImRtcCallEngine::stopCallTimers()
{
    cancelRecoveryTimers();
    _cancelImFirstAnswerWatchdog();
    _cancelCallDurationTicker();
    if (m_qualityHintsTimer)
        m_qualityHintsTimer->stop();
}

ImRtcCallEngine::ServerNotice ImRtcCallEngine::failureNotice() const
{
    return !m_args.isGroup && remoteDescriptionSet() ? ServerNotice::bye : ServerNotice::none;
}

QCoro::Task<> ImRtcCallEngine::_hangup(ServerNotice notice, bool popRoute)
{
    if (m_ended)
        co_return;
    auto keep = shared_from_this();

    // 1. What the later steps need, captured while everything is there.
    std::optional<ImRepository> repository;
    try {
        repository = m_container.read(imRepositoryProvider);
    } catch (const std::exception &failure) {
        log::write(kLogArea, u"hangup_no_repository", {{"error", failure.what()}});
    }
    const qint64 conversationId = m_args.conversationId;
    const QString callId = m_args.callId;

    // 2. Stop the engine at once: from here every handler, timer and frame finds the call ended.
    m_sfuShutdown = true;
    m_session->stop();
    m_ended = true;
    m_routePopAllowed = true;
    m_observingLifecycle = false;
    stopCallTimers();
    const std::optional<qint64> remoteMediaStartedAtMs = m_remoteMediaStartedAtMs;
    const qint64 endedAtMs = async::timeSource().monotonicMs();
    Q_EMIT changed();

    // 3. The page leaves the route after the next frame.
    if (popRoute)
        Q_EMIT leaveRequested();

    // 5. Group media; 6. the SFU's "bye" (never buffered); 7. the socket.
    _disposeGroupRemoteMedia();
    m_session->channel().send(QJsonObject{{QStringLiteral("type"), QStringLiteral("bye")}});
    auto tearingDown = m_session->channel().teardown();
    co_await tearingDown;

    // 8. The service: the other side's page ends on the "bye"; the call log records the call.
    if (notice != ServerNotice::none && repository) {
        auto bye = repository->postCallSignal(conversationId, callId, QStringLiteral("bye"), {});
        auto byeWithin = async::finishWithin(std::move(bye), kByeSignalLimit, "im_rtc_bye");
        co_await byeWithin;
        if (notice == ServerNotice::byeAndCallLog && conversationId > 0) {
            const bool answered = remoteMediaStartedAtMs.has_value();
            const ImCallLogEnd end = !answered && m_args.isCaller ? ImCallLogEnd::cancel : ImCallLogEnd::hangup;
            const qint64 seconds =
                answered ? std::clamp<qint64>((endedAtMs - *remoteMediaStartedAtMs) / 1000, 0, kMaxCallLogSeconds) : 0;
            auto callLog = imSendCallLog(m_container, conversationId, end, m_args.isVideo, seconds);
            auto callLogWithin = async::finishWithin(std::move(callLog), kCallLogLimit, "im_rtc_call_log");
            co_await callLogWithin;
        }
    }

    // 9. The peer connection; 10. the captured devices; 11. what the renderers showed.
    closePeerConnection();
    releaseCapture();
    m_remoteRendererStream.reset();
    m_remoteDisplayStream.reset();
    m_remoteDisplayVideoTrack.reset();
    ++m_remoteRendererBinding;
    Q_EMIT changed();
    log::write(kLogArea, u"hangup_done", {{"call_id", callId}, {"notice", int(notice)}});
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
    log::write(kLogArea, u"remote_call_signal", {{"kind", signal.kind}, {"call_id", m_args.callId}});
    async::fireAndForget(_hangup(ServerNotice::none, true), "im_rtc_hangup");
}

} // namespace velmora::im
