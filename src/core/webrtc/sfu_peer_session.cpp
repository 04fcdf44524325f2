#include "core/webrtc/sfu_peer_session.h"

#include "core/async/delay.h"
#include "core/async/fire_and_forget.h"
#include "core/async/time_source.h"
#include "core/log/log.h"
#include "core/webrtc/rollback_for_remote_offer.h"
#include "core/webrtc/sfu_frames.h"
#include "core/webrtc/sfu_pending_queues.h"

#include <QScopeGuard>
#include <QStringView>

#include <algorithm>
#include <utility>

namespace velmora::webrtc {
namespace {

// The media sections of an SDP text: its lines that begin with "m=".
qsizetype sectionsOf(const QString &sdp)
{
    qsizetype sections = sdp.startsWith(u"m=") ? 1 : 0;
    for (qsizetype at = sdp.indexOf(u"\nm="); at >= 0; at = sdp.indexOf(u"\nm=", at + 1))
        ++sections;
    return sections;
}

// The connection's transport is gone, by its own state or its ICE transport's.
bool connectionTransportFailed(const PeerConnection &pc)
{
    return pc.connectionState() == PeerConnectionState::failed || pc.iceConnectionState() == IceConnectionState::failed;
}

} // namespace

std::shared_ptr<SfuPeerSession> SfuPeerSession::create(SfuSocketOpener opener, Settings settings, Hooks hooks)
{
    std::shared_ptr<SfuPeerSession> session(new SfuPeerSession(std::move(settings), std::move(hooks)));
    const std::weak_ptr<SfuPeerSession> weak = session;
    SfuSignalingChannel::Handlers handlers;
    handlers.frame = [weak](QString type, QJsonObject frame) -> QCoro::Task<> {
        if (auto self = weak.lock())
            co_await self->onFrame(std::move(type), std::move(frame));
    };
    handlers.active = [weak] {
        const auto self = weak.lock();
        return self && self->live(self->m_pc);
    };
    handlers.dropped = [weak](QString reason) {
        if (const auto self = weak.lock())
            if (const auto watcher = self->watcher())
                watcher->dropped(reason);
    };
    session->m_channel = SfuSignalingChannel::create(std::move(opener), session->m_settings.area, std::move(handlers));
    return session;
}

SfuPeerSession::SfuPeerSession(Settings settings, Hooks hooks)
    : m_settings(std::move(settings))
    , m_hooks(std::move(hooks))
{ }

std::shared_ptr<SfuSessionWatcher> SfuPeerSession::watcher() const
{
    return m_watcher.lock();
}

SfuPeerSession::~SfuPeerSession() = default;

bool SfuPeerSession::live(const PeerConnectionPtr &pc) const
{
    return pc && pc == m_pc && (!m_hooks.active || m_hooks.active());
}

bool SfuPeerSession::ownOfferUnderWay() const
{
    // A socket that has carried no offer yet is about to carry the client's, which goes first.
    return m_makingOffer || m_pc->signalingState() == SignalingState::haveLocalOffer
        || (m_channel->isOpen() && !m_channel->offerSentOnSocket());
}

bool SfuPeerSession::readyToOffer() const
{
    return !m_makingOffer && !m_applyingRemote && m_pc->signalingState() == SignalingState::stable;
}

void SfuPeerSession::setPeerConnection(PeerConnectionPtr pc)
{
    m_pc = std::move(pc);
    if (const auto watcher = this->watcher())
        watcher->peerConnectionChanged(m_pc);
    if (m_pc)
        attachPeerConnectionEvents();
}

void SfuPeerSession::attachPeerConnectionEvents()
{
    const std::weak_ptr<SfuPeerSession> weak = weak_from_this();
    PeerConnectionEvents &events = m_pc->events;
    events.onIceCandidate = [weak](const std::optional<IceCandidate> &candidate) {
        const auto self = weak.lock();
        if (self && candidate && self->live(self->m_pc))
            self->m_channel->send(sfuCandidateFrame(*candidate));
    };
    // The connection's and the ICE transport's reports, alike but for their names.
    const auto reporting = [weak](QStringView logEvent) {
        return [weak, logEvent](auto state) {
            const auto self = weak.lock();
            if (!self)
                return;
            log::write(self->m_settings.area, logEvent, {{"state", toString(state)}});
            if (const auto watcher = self->watcher(); watcher && self->live(self->m_pc))
                watcher->transportChanged(state);
        };
    };
    events.onConnectionStateChange = reporting(u"pc_connection");
    events.onIceConnectionStateChange = reporting(u"pc_ice");
}

void SfuPeerSession::stop()
{
    m_answerWatchdog.stop();
    m_offerAtStable = OfferAtStable::none;
    m_channel->reset();
}

// --- inbound frames ---

QCoro::Task<> SfuPeerSession::onFrame(QString type, QJsonObject frame)
{
    auto keep = shared_from_this();
    if (type == u"answer") {
        auto handling = onAnswer(std::move(frame));
        co_await handling;
    } else if (type == u"offer") {
        auto handling = onOffer(std::move(frame));
        co_await handling;
    } else if (type == u"candidate") {
        auto handling = onCandidate(std::move(frame));
        co_await handling;
    } else if (m_hooks.otherFrame) {
        auto handling = m_hooks.otherFrame(std::move(type), std::move(frame));
        co_await handling;
    }
}

QCoro::Task<> SfuPeerSession::onAnswer(QJsonObject frame)
{
    // The first answer on a socket that carried the client's offer: refused or not applied, the SFU's side of the
    // negotiation is not this connection's any more (an SFU that counts its revisions per socket, a session it ended),
    // and nothing else would ever answer.
    const bool firstOnSocket = m_channel->offerSentOnSocket() && !m_channel->answerTakenOnSocket();
    const SfuSignalingChannel::AnswerVerdict verdict = m_channel->acceptAnswer(frame);
    if (verdict != SfuSignalingChannel::AnswerVerdict::taken) {
        log::write(m_settings.area, u"rx_answer_dropped",
                   {{"reason", verdict == SfuSignalingChannel::AnswerVerdict::oldRevision ? "revision" : "unexpected"}});
        if (verdict == SfuSignalingChannel::AnswerVerdict::oldRevision && firstOnSocket)
            answerUnusable();
        co_return;
    }
    const std::optional<QString> sdp = sfuFrameSdp(frame);
    const PeerConnectionPtr pc = m_pc;
    if (!sdp || !live(pc))
        co_return;
    m_descriptions.lastRemoteAnswer = *sdp;
    if (pc->signalingState() == SignalingState::closed || pc->connectionState() == PeerConnectionState::closed)
        co_return;
    try {
        m_applyingRemote = true;
        const auto applied = qScopeGuard([this] { m_applyingRemote = false; });
        auto setting = pc->setRemoteDescription({SdpType::answer, *sdp});
        co_await setting;
    } catch (const std::exception &failure) {
        log::write(m_settings.area, u"rx_answer_apply_failed", {{"error", failure.what()}});
        if (firstOnSocket && live(pc))
            answerUnusable();
        co_return;
    }
    if (!live(pc))
        co_return;
    m_channel->answerApplied();
    described(*sdp);
    auto draining = drainCandidates();
    co_await draining;
    auto applying = applyQueuedOffers();
    co_await applying;
    auto finishing = afterNegotiation();
    co_await finishing;
}

QCoro::Task<> SfuPeerSession::onOffer(QJsonObject frame)
{
    if (!m_channel->acceptOffer(frame)) {
        log::write(m_settings.area, u"rx_offer_dropped");
        co_return;
    }
    const std::optional<QString> sdp = sfuFrameSdp(frame);
    if (!sdp || !live(m_pc))
        co_return;
    if (ownOfferUnderWay()) {
        if (!m_channel->pendingOffers().append(*sdp))
            log::write(m_settings.area, u"rx_offer_queue_full");
        co_return;
    }
    auto applying = applyOffer(*sdp);
    co_await applying;
}

QCoro::Task<> SfuPeerSession::applyOffer(QString sdp)
{
    auto keep = shared_from_this();
    const PeerConnectionPtr pc = m_pc;
    if (!live(pc))
        co_return;
    const qint64 fingerprint = sfuOfferFingerprint(sdp);
    const qint64 nowMs = async::timeSource().monotonicMs();
    if (m_settings.repeatedOfferWindow && m_remoteDescriptionSet && m_lastAnsweredOffer
        && m_lastAnsweredOffer->first == fingerprint
        && nowMs - m_lastAnsweredOffer->second < m_settings.repeatedOfferWindow->count()) {
        log::write(m_settings.area, u"rx_offer_skip_duplicate", {{"fp", fingerprint}});
        co_return;
    }
    if (takesTooManySections(sdp))
        co_return;
    bool answered = false;
    {
        // From the rollback to the answer sent, an offer of the client's own would clash with this one: it waits for
        // the stable state.
        m_applyingRemote = true;
        const auto applied = qScopeGuard([this] { m_applyingRemote = false; });
        auto answering = answerOffer(pc, sdp);
        answered = co_await answering;
    }
    if (answered) {
        m_lastAnsweredOffer = std::pair(fingerprint, async::timeSource().monotonicMs());
        auto finishing = afterNegotiation();
        co_await finishing;
    } else {
        auto offering = makeOfferAtStable();
        co_await offering;
    }
}

QCoro::Task<bool> SfuPeerSession::answerOffer(PeerConnectionPtr pc, QString sdp)
{
    auto keep = shared_from_this();
    auto stabilising = rollBackForRemoteOffer(pc, m_settings.area);
    co_await stabilising;
    if (!live(pc))
        co_return false;
    if (ownOfferUnderWay()) {
        // The client's own offer is being made or went out meanwhile: this one waits for its answer.
        m_channel->pendingOffers().prepend(sdp);
        co_return false;
    }
    const SignalingState state = pc->signalingState();
    if (state != SignalingState::stable) {
        log::write(m_settings.area, u"rx_offer_unstable", {{"signaling", toString(state)}});
        if (m_hooks.offerFailed)
            m_hooks.offerFailed(true);
        co_return false;
    }
    try {
        m_descriptions.lastRemoteOffer = sdp;
        auto settingRemote = pc->setRemoteDescription({SdpType::offer, sdp});
        co_await settingRemote;
        if (!live(pc))
            co_return false;
        described(sdp);
        auto draining = drainCandidates();
        co_await draining;
        if (!live(pc))
            co_return false;
        auto creating = pc->createAnswer();
        const SessionDescription answer = co_await creating;
        if (!live(pc))
            co_return false;
        auto settingLocal = pc->setLocalDescription(answer);
        co_await settingLocal;
        if (!live(pc))
            co_return false;
        m_descriptions.local = answer.sdp;
        m_channel->send(sfuSdpFrame(QStringLiteral("answer"), answer.sdp));
    } catch (const std::exception &failure) {
        log::write(m_settings.area, u"rx_offer_apply_failed", {{"error", failure.what()}});
        if (live(pc) && m_hooks.offerFailed)
            m_hooks.offerFailed(false);
        co_return false;
    }
    co_return true;
}

bool SfuPeerSession::takesTooManySections(const QString &sdp)
{
    const qsizetype offered = sectionsOf(sdp);
    if (offered <= kMaxSections)
        return false;
    const qsizetype current = std::max(sectionsOf(m_descriptions.remote), sectionsOf(m_descriptions.local));
    log::write(m_settings.area, u"rx_offer_too_many_sections",
               {{"sections", offered}, {"current", current}, {"bound", kMaxSections}});
    // Left unanswered, the owner would wait for media that never come: it starts over on a fresh session and says so.
    if (!std::exchange(m_outgrownTold, true)) {
        log::write(m_settings.area, u"sfu_session_outgrown", {{"sections", offered}, {"bound", kMaxSections}});
        if (m_hooks.outgrown)
            m_hooks.outgrown();
    }
    return true;
}

QCoro::Task<> SfuPeerSession::applyQueuedOffers()
{
    auto keep = shared_from_this();
    while (live(m_pc) && !m_channel->pendingOffers().isEmpty()) {
        // An offer of the client's own is being made or went out meanwhile: the rest wait for its answer.
        if (ownOfferUnderWay())
            co_return;
        const std::optional<QString> sdp = m_channel->pendingOffers().takeFirst();
        try {
            auto applying = applyOffer(*sdp);
            co_await applying;
        } catch (const std::exception &failure) {
            log::write(m_settings.area, u"rx_offer_flush_failed", {{"error", failure.what()}});
        }
    }
}

void SfuPeerSession::answerUnusable()
{
    log::write(m_settings.area, u"answer_unusable");
    if (m_hooks.answerUnusable)
        m_hooks.answerUnusable();
}

void SfuPeerSession::described(const QString &sdp)
{
    m_descriptions.remote = sdp;
    m_remoteDescriptionSet = true;
    m_answerWatchdog.stop();
    if (const auto watcher = this->watcher())
        watcher->described(sdp);
}

QCoro::Task<> SfuPeerSession::afterNegotiation()
{
    auto keep = shared_from_this();
    auto offering = makeOfferAtStable();
    co_await offering;
    if (live(m_pc) && m_hooks.negotiated)
        m_hooks.negotiated();
}

// --- remote candidates ---

QCoro::Task<> SfuPeerSession::onCandidate(QJsonObject frame)
{
    const std::optional<IceCandidate> candidate = sfuCandidateFromFrame(frame);
    if (!candidate)
        co_return;
    if (!m_remoteDescriptionSet) {
        m_channel->pendingCandidates().enqueue(*candidate);
        co_return;
    }
    if (m_remoteCandidatesTaken >= kRemoteCandidateLimit) {
        // A flood from the SFU would keep the library's network thread busy for minutes and its memory growing.
        if (m_remoteCandidatesTaken++ == kRemoteCandidateLimit)
            log::write(m_settings.area, u"rx_candidates_over_limit");
        co_return;
    }
    ++m_remoteCandidatesTaken;
    auto adding = addCandidate(*candidate);
    co_await adding;
}

QCoro::Task<> SfuPeerSession::drainCandidates()
{
    auto keep = shared_from_this();
    std::vector<IceCandidate> candidates = m_channel->pendingCandidates().takeAll();
    for (IceCandidate &candidate : candidates) {
        auto adding = addCandidate(std::move(candidate));
        co_await adding;
    }
}

QCoro::Task<> SfuPeerSession::addCandidate(IceCandidate candidate)
{
    auto keep = shared_from_this();
    const PeerConnectionPtr pc = m_pc;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!live(pc))
            co_return;
        try {
            auto adding = pc->addIceCandidate(candidate);
            co_await adding;
            co_return;
        } catch (const std::exception &failure) {
            if (attempt == 1) {
                log::write(m_settings.area, u"add_candidate_failed_after_retry", {{"error", failure.what()}});
                co_return;
            }
        }
        auto pausing = async::delay(kCandidateRetryDelay);
        co_await pausing;
    }
}

// --- the client's offers ---

QCoro::Task<bool> SfuPeerSession::sendOffer(OfferOptions options)
{
    auto keep = shared_from_this();
    const PeerConnectionPtr pc = m_pc;
    if (!live(pc))
        co_return false;
    // Until the offer is set and sent, an SFU offer arriving waits for its answer, as after it, and the candidates
    // gathered for it wait for it to go out (an ICE restart's replace those of the generation before).
    m_makingOffer = true;
    m_channel->holdCandidates(options.iceRestart);
    const auto offerMade = qScopeGuard([this] { m_makingOffer = false; });
    SessionDescription offer;
    bool made = false;
    if (options.iceRestart) {
        try {
            auto creating = pc->createOffer(options);
            offer = co_await creating;
            made = true;
        } catch (const std::exception &failure) {
            log::write(m_settings.area, u"ice_restart_offer_plain", {{"error", failure.what()}});
        }
    }
    if (!made) {
        auto creating = pc->createOffer();
        offer = co_await creating;
    }
    if (!live(pc))
        co_return false;
    auto setting = pc->setLocalDescription(offer);
    co_await setting;
    if (!live(pc))
        co_return false;
    m_descriptions.local = offer.sdp;
    if (options.iceRestart)
        m_remoteCandidatesTaken = 0;
    const bool sent = m_channel->send(sfuSdpFrame(QStringLiteral("offer"), offer.sdp));
    log::write(m_settings.area, u"tx_offer",
               {{"len", offer.sdp.size()}, {"ice_restart", options.iceRestart}, {"buffered", !sent}});
    armAnswerWatchdog();
    co_return true;
}

void SfuPeerSession::armAnswerWatchdog()
{
    const std::weak_ptr<SfuPeerSession> weak = weak_from_this();
    m_answerWatchdog.start(kFirstAnswerWatchdog, [weak] {
        if (const auto self = weak.lock(); self && self->live(self->m_pc))
            self->answerWatchdogFired();
    });
}

void SfuPeerSession::answerWatchdogFired()
{
    if (!m_remoteDescriptionSet) {
        if (m_hooks.noFirstAnswer)
            m_hooks.noFirstAnswer();
        return;
    }
    // An offer no one answers holds every later one back.
    if (const auto watcher = this->watcher())
        watcher->unanswered();
}

// --- a reopened socket and a new SFU session ---

QCoro::Task<bool> SfuPeerSession::resumeOnReopenedSocket()
{
    auto keep = shared_from_this();
    const PeerConnectionPtr pc = m_pc;
    if (!live(pc))
        co_return false;
    if (m_channel->offerSentOnSocket()) {
        // An offer made since the socket opened (an ICE restart the transport asked for) went out on it: it is this
        // socket's, and a second would meet its answer in the wrong state.
        log::write(m_settings.area, u"resume_offer", {{"offer", "made"}});
        co_return true;
    }
    if (m_channel->sendBufferedOffer()) {
        // The offer made while no socket was open is this socket's; it is watched from now.
        log::write(m_settings.area, u"resume_offer", {{"offer", "buffered"}});
        armAnswerWatchdog();
        if (m_remoteDescriptionSet && connectionTransportFailed(*pc)) {
            // It was made before the socket came back, and the transport failed meanwhile: the checks of the ICE
            // generation it began ran out, and the candidates gathered for it went nowhere with no socket open. Its
            // answer restarts nothing, so a fresh ICE restart follows it.
            m_offerAtStable = OfferAtStable::iceRestart;
            log::write(m_settings.area, u"ice_restart_deferred",
                       {{"signaling", toString(pc->signalingState())}, {"reason", "stale_offer"}});
        }
        co_return true;
    }
    try {
        const bool localOffer = pc->signalingState() == SignalingState::haveLocalOffer;
        if (localOffer || m_descriptions.local.isEmpty()) {
            // The answer to the offer under way was lost with the socket that ended (or the connection is new): it is
            // made again here, an ICE restart on a described connection.
            log::write(m_settings.area, u"resume_offer", {{"offer", localOffer ? "again" : "first"}});
            auto offering = sendOffer({.iceRestart = m_remoteDescriptionSet});
            co_return co_await offering;
        }
    } catch (const std::exception &failure) {
        log::write(m_settings.area, u"resume_offer_failed", {{"error", failure.what()}});
        co_return false;
    }
    if (!m_remoteDescriptionSet)
        co_return true;
    auto restarting = restartIce();
    co_await restarting;
    co_return true;
}

void SfuPeerSession::startOver(PeerConnectionPtr fresh)
{
    log::write(m_settings.area, u"sfu_session_start_over");
    if (const PeerConnectionPtr old = std::exchange(m_pc, nullptr)) {
        // Its last reports and tracks concern nobody any more.
        old->events = {};
        old->close();
    }
    m_answerWatchdog.stop();
    // The old session's revisions, queued frames and buffered offers mean nothing to the new one.
    m_channel->reset();
    m_remoteDescriptionSet = false;
    m_descriptions = {};
    m_remoteCandidatesTaken = 0;
    m_lastAnsweredOffer.reset();
    m_offerAtStable = OfferAtStable::none;
    m_iceRestartInFlight = false;
    m_outgrownTold = false;
    setPeerConnection(std::move(fresh));
}

QCoro::Task<> SfuPeerSession::renegotiate()
{
    auto keep = shared_from_this();
    if (!live(m_pc))
        co_return;
    // Before the first answer the offer waits for it: media added now would otherwise never be announced.
    if (!m_remoteDescriptionSet || !readyToOffer()) {
        if (m_offerAtStable == OfferAtStable::none)
            m_offerAtStable = OfferAtStable::renegotiation;
        co_return;
    }
    try {
        auto offering = sendOffer();
        co_await offering;
    } catch (const std::exception &failure) {
        log::write(m_settings.area, u"renegotiation_failed", {{"error", failure.what()}});
    }
}

QCoro::Task<> SfuPeerSession::restartIce()
{
    auto keep = shared_from_this();
    if (!live(m_pc) || !m_remoteDescriptionSet || m_iceRestartInFlight)
        co_return;
    const SignalingState signaling = m_pc->signalingState();
    if (!readyToOffer()) {
        // After the answer or the SFU offer under way now.
        m_offerAtStable = OfferAtStable::iceRestart;
        log::write(m_settings.area, u"ice_restart_deferred", {{"signaling", toString(signaling)}});
        co_return;
    }
    m_iceRestartInFlight = true;
    // The restart's offer carries the local media too: it stands for a renegotiation waiting as well.
    m_offerAtStable = OfferAtStable::none;
    bool sent = false;
    try {
        auto offering = sendOffer({.iceRestart = true});
        sent = co_await offering;
    } catch (const std::exception &failure) {
        log::write(m_settings.area, u"ice_restart_failed", {{"error", failure.what()}});
    }
    m_iceRestartInFlight = false;
    if (sent && m_hooks.restarted)
        m_hooks.restarted();
}

QCoro::Task<> SfuPeerSession::makeOfferAtStable()
{
    auto keep = shared_from_this();
    if (m_offerAtStable == OfferAtStable::none || !live(m_pc) || !readyToOffer())
        co_return;
    const OfferAtStable offer = std::exchange(m_offerAtStable, OfferAtStable::none);
    if (offer == OfferAtStable::iceRestart) {
        auto restarting = restartIce();
        co_await restarting;
    } else {
        auto offering = renegotiate();
        co_await offering;
    }
}

} // namespace velmora::webrtc
