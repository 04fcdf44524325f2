// The call's media connection: its making, the session's hooks bound to it, the peer connection it adopts and its end.
// Signalling is in im_rtc_call_signaling.cpp, recovery in im_rtc_call_recovery.cpp.

#include "features/im/application/call_engine/im_rtc_call_connection.h"

#include "core/async/fire_and_forget.h"
#include "core/log/log.h"
#include "core/platform/platform_providers.h"
#include "core/state/provider_container.h"
#include "core/webrtc/sfu_peer_session.h"
#include "core/webrtc/sfu_recovery.h"
#include "core/webrtc/sfu_socket.h"
#include "core/webrtc/webrtc_plugin.h"
#include "features/im/application/call_engine/im_rtc_call_log_area.h"

namespace velmora::im {
std::shared_ptr<ImRtcCallConnection> ImRtcCallConnection::create(state::ProviderContainer &container,
                                                                 const ImRtcCallRouteArgs &args, Hooks hooks)
{
    std::shared_ptr<ImRtcCallConnection> connection(new ImRtcCallConnection(container, args, std::move(hooks)));
    // Kept out of the constructor because the hooks need weak_from_this(), which is empty until a
    // shared_ptr owns the object.
    connection->initialize();
    return connection;
}

ImRtcCallConnection::ImRtcCallConnection(state::ProviderContainer &container, const ImRtcCallRouteArgs &args,
                                         Hooks hooks)
    : m_container(container)
    , m_args(args)
    , m_hooks(std::move(hooks))
    , m_sfuSession(args.sfuSession)
{ }

ImRtcCallConnection::~ImRtcCallConnection() = default;

void ImRtcCallConnection::initialize()
{
    m_session = makeSfuPeerSession();
    m_recovery = makeRecovery();
}

bool ImRtcCallConnection::running() const
{
    // stop() makes this false by itself: the engine's hang-up stops the connection first and sets
    // its own ended flag only afterwards.
    return !m_sfuShutdown && m_hooks.running();
}

std::shared_ptr<webrtc::SfuPeerSession> ImRtcCallConnection::makeSfuPeerSession()
{
    // The session is owned by this object and holds these hooks, so a strong pointer in them would
    // be a cycle that keeps both alive.
    const std::weak_ptr<ImRtcCallConnection> weak = weak_from_this();
    webrtc::SfuPeerSession::Hooks hooks;
    hooks.active = [weak] {
        const auto self = weak.lock();
        return self && self->running();
    };
    hooks.otherFrame = [weak](QString type, QJsonObject frame) -> QCoro::Task<> {
        // Held in the coroutine's frame, so the connection lives until the frame from the SFU has
        // been handled.
        if (auto self = weak.lock())
            co_await self->onOtherSfuFrame(std::move(type), std::move(frame));
    };
    hooks.offerFailed = [weak](bool unstable) {
        if (auto self = weak.lock())
            self->onSfuOfferFailed(unstable);
    };
    const auto changed = [weak] {
        if (auto self = weak.lock())
            self->m_hooks.changed();
    };
    hooks.negotiated = changed;
    hooks.restarted = changed;
    hooks.noFirstAnswer = [weak] {
        // The hook returns without waiting for the result; the watchdog's coroutine goes on by
        // itself.
        if (auto self = weak.lock())
            async::fireAndForget(self->_onImFirstAnswerWatchdogFired(), "im_rtc_watchdog");
    };
    hooks.outgrown = [weak] {
        if (auto self = weak.lock())
            self->onSessionCannotGoOn(QStringLiteral("sections_outgrown"));
    };
    hooks.answerUnusable = [weak] {
        if (auto self = weak.lock())
            self->onSessionCannotGoOn(QStringLiteral("answer_unusable"));
    };
    return webrtc::SfuPeerSession::create(
        m_container.read(webrtc::sfuSocketOpenerProvider),
        {.area = QString::fromUtf16(kImRtcCallLogArea), .repeatedOfferWindow = kDuplicateOfferWindow},
        std::move(hooks));
}

QUrl ImRtcCallConnection::socketUrl() const
{
    // Built from m_sfuSession at each call, not from the route's arguments, so a session renewed
    // by a reconnect gives its own address and token.
    return webrtc::sfuSocketUrl(m_sfuSession.wsUrl, m_sfuSession.token);
}

QString ImRtcCallConnection::socketTimeoutText() const
{
    // The address as it was opened, scheme and port included, without the query that carries the token.
    const QUrl address = socketUrl().adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
    return QStringLiteral("SFU WebSocket 握手超时（20s），请检查网络与 ") + address.toString();
}

void ImRtcCallConnection::adopt(webrtc::PeerConnectionPtr pc, webrtc::MediaStreamPtr localStream)
{
    m_localStream = std::move(localStream);
    // Has to be set for remote tracks to get through: onTrack drops events whose connection is not
    // the session's current one.
    m_session->setPeerConnection(pc);
    attachPeerConnectionHandlers(pc);
    for (const webrtc::MediaStreamTrackPtr &track : m_localStream->tracks())
        pc->addTrack(track, {m_localStream->id()});
}

// Makes a replacement that carries the same local tracks, configured from the present
// m_sfuSession. It is not given to the session here, so until that happens its remote tracks are
// ignored. Throws when the plug-in is missing or adopt() has not yet supplied the local media.
webrtc::PeerConnectionPtr ImRtcCallConnection::freshConnection()
{
    platform::WebRtcPlugin *plugin = m_container.read(platform::webRtcPluginProvider);
    if (!plugin || !m_localStream)
        throw std::runtime_error("no WebRTC or no local media");
    webrtc::PeerConnectionPtr pc = plugin->createPeerConnection(m_sfuSession.rtcConfiguration());
    attachPeerConnectionHandlers(pc);
    for (const webrtc::MediaStreamTrackPtr &track : m_localStream->tracks())
        pc->addTrack(track, {m_localStream->id()});
    return pc;
}

void ImRtcCallConnection::attachPeerConnectionHandlers(const webrtc::PeerConnectionPtr &pc)
{
    const std::weak_ptr<ImRtcCallConnection> weak = weak_from_this();
    webrtc::PeerConnectionEvents &events = pc->events;
    // The handler is stored in the peer connection itself, so it captures that connection weakly;
    // a strong pointer would keep it alive through its own events. The comparison drops late
    // tracks of a connection that has since been replaced.
    events.onTrack = [weak, pc = std::weak_ptr<webrtc::PeerConnection>(pc)](const webrtc::TrackEvent &event) {
        const auto self = weak.lock();
        if (self && self->running() && pc.lock() == self->peerConnection())
            self->m_hooks.remoteTrack(event);
    };
    events.onSignalingStateChange = [](webrtc::SignalingState state) {
        log::write(kImRtcCallLogArea, u"pc_signaling", {{"state", webrtc::toString(state)}});
    };
}

const webrtc::PeerConnectionPtr &ImRtcCallConnection::peerConnection() const
{
    return m_session->peerConnection();
}

bool ImRtcCallConnection::established() const
{
    return m_recovery->established();
}

void ImRtcCallConnection::holdRecovery(bool held)
{
    m_recovery->hold(held);
}

webrtc::SfuTransportReport ImRtcCallConnection::recheckTransport()
{
    return m_recovery->recheck();
}

void ImRtcCallConnection::stop()
{
    // Set before the two stops, so that whatever they set off already finds running() false.
    m_sfuShutdown = true;
    m_recovery->stop();
    m_session->stop();
}

QCoro::Task<> ImRtcCallConnection::sayByeAndClose()
{
    // Keeps the object alive across the wait for the teardown, even if the owner lets go of it
    // meanwhile.
    auto keep = shared_from_this();
    // The hang-up gets here after stop(), so the channel is used directly, without asking
    // running(), which is false by then.
    m_session->channel().send(QJsonObject{{QStringLiteral("type"), QStringLiteral("bye")}});
    auto tearingDown = m_session->channel().teardown();
    co_await tearingDown;
}

void ImRtcCallConnection::closePeerConnection()
{
    // Our own pointer keeps the connection alive until close() has returned. It is null when
    // nothing was adopted, as when the capture failed, or when an earlier call already closed it;
    // then there is nothing to do.
    const webrtc::PeerConnectionPtr pc = m_session->peerConnection();
    if (!pc)
        return;
    // Its last reports and tracks concern nobody any more.
    pc->events = {};
    pc->close();
    // Cleared last, so peerConnection() gives null from here on and a repeated close returns
    // early.
    m_session->setPeerConnection(nullptr);
}

} // namespace velmora::im
