#include <gst/gst.h>

#include "sfu_server.h"

#include "sfu_audio_meter.h"
#include "sfu_bot.h"
#include "sfu_peer.h"
#include "sfu_pipeline.h"
#include "sfu_track_fanout.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTimer>
#include <QWebSocket>

#include <malloc.h>

#include <algorithm>
#include <cstdio>

namespace velmora::testservice {
namespace {

constexpr auto kRefusedToken = QWebSocketProtocol::CloseCode(4401);
// How long an answer held for the first local candidate waits at most.
constexpr int kHeldAnswerMs = 1000;
// How long after the last pipeline ended the freed memory is handed back.
constexpr int kReleaseFreedMemoryDelayMs = 1000;
// Unreachable candidates sent after an answer per turn of the event loop.
constexpr int kCandidateBatch = 500;

// The frames of host candidates on the discard port: well formed, never reachable. Written out as text,
// since a fault sends up to 100,000 of them to each member: built as JSON objects, a frame cost some twenty
// allocations, and recording where each came from took the sanitized service over 50 microseconds a
// frame, so a flood to two members kept it busy for more than 10 s of CPU.
class UnreachableCandidates
{
public:
    UnreachableCandidates(bool upperCaseType, const QString &mid)
        : m_head(upperCaseType ? u"{\"type\":\"CANDIDATE\",\"candidate\":\"candidate:"_qs
                               : u"{\"type\":\"candidate\",\"candidate\":\"candidate:"_qs)
        , m_tail(u" 1 udp 1 127.0.0.1 9 typ host\",\"sdpMid\":"_qs
                 + QString::fromUtf8(QJsonDocument(QJsonArray{mid}).toJson(QJsonDocument::Compact)).chopped(1).mid(1)
                 + u",\"sdpMLineIndex\":0}"_qs)
    {
    }

    // Candidate number `n`.
    QString frame(int n) const
    {
        QString text;
        text.reserve(m_head.size() + 8 + m_tail.size());
        text.append(m_head).append(QString::number(9000 + n)).append(m_tail);
        return text;
    }

private:
    QString m_head;
    QString m_tail;
};

QString newToken()
{
    QString token;
    for (int i = 0; i < 4; ++i)
        token += QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, u'0');
    return token;
}

HttpReply okReply(const QJsonObject &extra = {})
{
    QJsonObject body{{"ok", true}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        body.insert(it.key(), it.value());
    return jsonReply(200, body);
}

} // namespace

SfuServer::SfuServer(QObject *parent)
    : QObject(parent)
{
    m_absences.packetsOf = [this](const QString &token) -> std::optional<quint64> {
        const auto it = m_sessions.find(token);
        if (it == m_sessions.end())
            return std::nullopt;
        return it->second->peer ? it->second->peer->packetsReceived() : 0;
    };
    m_absences.lost = [this](const QString &token) { endLost(token); };
}

SfuServer::~SfuServer()
{
    onPresence = {};
    onBot = {};
    reset();
}

std::optional<QString> SfuServer::issueToken(qint64 userId, const QString &room)
{
    if (m_faults.sessionReply == SfuSessionReply::Unavailable)
        return std::nullopt;
    if (m_faults.sessionReply == SfuSessionReply::EmptyToken)
        return QString();
    auto session = std::make_unique<Session>();
    session->token = newToken();
    session->number = ++m_sessionsIssued;
    session->userId = userId;
    session->room = room;
    const QString token = session->token;
    m_sessions.emplace(token, std::move(session));
    return token;
}

void SfuServer::accept(std::shared_ptr<QWebSocket> socket, const QString &token)
{
    QWebSocket *raw = socket.get();
    const auto it = token.isEmpty() ? m_sessions.end() : m_sessions.find(token);
    if (it == m_sessions.end()) {
        sayByeAgain(socket, token);
        connect(raw, &QWebSocket::disconnected, this, [this, raw] {
            m_refused.removeIf([raw](const auto &held) { return held.get() == raw; });
        });
        m_refused.append(std::move(socket));
        raw->close(kRefusedToken, QStringLiteral("token_invalid"));
        return;
    }
    Session *session = it->second.get();
    // The session moves to the new socket; the old one (if the client has not noticed yet) is closed.
    if (std::shared_ptr<QWebSocket> old = std::exchange(session->socket, nullptr)) {
        old->disconnect(this);
        old->close(QWebSocketProtocol::CloseCodeNormal, QStringLiteral("replaced"));
        QMetaObject::invokeMethod(this, [old] {}, Qt::QueuedConnection);
    }
    session->socket = std::move(socket);
    session->framesUntilDrop = -1;
    ++m_userAttaches[{session->room, session->userId}];
    if (++session->attaches == 1) {
        if (onPresence)
            onPresence(session->userId, session->room, true, false);
        endSupersededBy(*session);
    }
    recordSocket(session);
    sayAgain(session);
    connect(raw, &QWebSocket::textMessageReceived, this, [this, raw](const QString &text) {
        if (Session *owner = sessionOfSocket(raw))
            handleFrame(owner, text);
    });
    // Binary frames are not part of the protocol; they are counted and ignored.
    connect(raw, &QWebSocket::binaryMessageReceived, this, [this, raw](const QByteArray &) {
        if (Session *owner = sessionOfSocket(raw)) {
            ++owner->received[QStringLiteral("binary")];
            m_socketLog.received(owner->socketRecord, QStringLiteral("binary"));
        }
    });
    connect(raw, &QWebSocket::disconnected, this, [this, raw] {
        Session *owner = sessionOfSocket(raw);
        if (!owner)
            return;
        // The session stays for the next socket with its token for a while; the socket goes after this
        // signal. A member that never comes back (its process killed) ends as lost.
        std::shared_ptr<QWebSocket> held = std::exchange(owner->socket, nullptr);
        QMetaObject::invokeMethod(this, [held] {}, Qt::QueuedConnection);
        socketGone(owner);
    });
}

SfuServer::Session *SfuServer::sessionOfSocket(QWebSocket *socket)
{
    for (auto &[token, session] : m_sessions) {
        if (session->socket.get() == socket)
            return session.get();
    }
    return nullptr;
}

void SfuServer::handleFrame(Session *session, const QString &text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject()) {
        ++session->received[QStringLiteral("invalid")];
        m_socketLog.received(session->socketRecord, QStringLiteral("invalid"));
        return;
    }
    const QJsonObject frame = document.object();
    const QString type = frame.value("type").toString().toLower();
    ++session->received[type];
    m_socketLog.received(session->socketRecord, type);
    try {
        if (type == u"offer")
            handleOffer(session, frame);
        else if (type == u"answer")
            handleAnswer(session, frame);
        else if (type == u"candidate")
            handleCandidate(session, frame);
        else if (type == u"bye")
            end(session, false, Departure::Bye);
        else if (type == u"shown_video")
            handleShownVideo(session, frame);
    } catch (const SfuMediaError &error) {
        ++session->failedFrames;
        std::fprintf(stderr, "velmora_testservice: sfu user=%lld %s: %s\n", static_cast<long long>(session->userId),
                     qPrintable(type), error.what());
    }
}

void SfuServer::ensurePeer(Session *session)
{
    if (session->peer)
        return;
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    Room &room = m_rooms[session->room];
    session->peer = std::make_unique<SfuPeer>(u"sfu-"_qs + QString::number(session->userId) + u'-' + session->token.left(8));
    SfuPeer *peer = session->peer.get();
    const QString token = session->token;
    // The callbacks find their session again by token: it may have ended meanwhile.
    peer->onLocalCandidate = [this, token](int mlineIndex, const QString &candidate) {
        const auto it = m_sessions.find(token);
        if (it != m_sessions.end())
            sendCandidate(it->second.get(), mlineIndex, candidate);
    };
    peer->onTrack = [this, token](const SfuReceivedTrack &track) {
        const auto it = m_sessions.find(token);
        if (it != m_sessions.end())
            negotiateEach(publish(it->second.get(), track));
    };
    room.members.append(session);
}

void SfuServer::handleOffer(Session *session, const QJsonObject &frame)
{
    const QString sdp = frame.value("sdp").toString();
    if (sdp.isEmpty() || m_faults.withholdAnswers)
        return;
    ensurePeer(session);
    if (session->pendingOffer)
        settleCrossedOffer(session, sdp);
    // The connection takes the member's receive-only sections as send-recv, so that her sending on one later
    // is no change of direction; the answer she gets fits what she offered.
    // Her audio packets carry their level from this answer on: who speaks is read from them.
    const QString answer = sfuWithAudioLevels(sfuAnswerAsOffered(session->peer->answer(sfuReceiveOnlyAsBothWays(sdp)), sdp), sdp);
    session->audioLevelId = sfuAudioLevelExtension(sdp);
    session->localMids = sfuMediaIds(answer);

    sendUnreachableCandidates(session, m_faults.candidatesBeforeAnswerCount);
    if (m_faults.offersBeforeAnswer > 0) {
        const QString offer = session->peer->offer();
        for (int i = 0; i < m_faults.offersBeforeAnswer; ++i)
            sendDescription(session, QStringLiteral("offer"), offer);
    }
    QJsonObject answerFrame{{"type", "answer"}, {"sdp", answer}};
    if (m_faults.candidatesBeforeAnswer) {
        session->heldAnswer = answerFrame;
        const QString token = session->token;
        QTimer::singleShot(kHeldAnswerMs, this, [this, token] {
            const auto it = m_sessions.find(token);
            if (it != m_sessions.end())
                releaseHeldAnswer(it->second.get());
        });
    } else {
        sendDescription(session, QStringLiteral("answer"), answer);
        sendUnreachableCandidatesInBatches(session, 0, m_faults.candidatesAfterAnswerCount);
    }
    // What its offer announces reaches the others now, not at its first packet: their sections are
    // negotiated while this member's connection is still being set up, and its first key frame passes.
    // One offer per member for all of them.
    QList<Session *> changed;
    for (const SfuAnnouncedTrack &announced : sfuAnnouncedTracks(sdp, answer)) {
        const SfuReceivedTrack track = session->peer->announceTrack(announced);
        if (!track.fanout)
            continue;
        changed += publish(session, track);
        gst_caps_unref(track.caps);
    }
    negotiateEach(changed);
    if (!session->joined) {
        joinOnceItSays(session);
    } else if (session->offerWanted) {
        negotiate(session);
    }
}

void SfuServer::settleCrossedOffer(Session *session, const QString &clientSdp)
{
    // The pending offer was never set on the connection, so the client's is answered as usual, and the
    // pending one is given up: made before the client's, it no longer fits the connection. The client
    // applies it once its answer is in, as the signalling has it, when its own sections begin it in the same
    // order, and answers it: that answer is stale, and the next offer names the sections as this one did
    // (webrtcbin names unnegotiated sections anew in every offer) so that it fits what the client applied.
    const QString offer = *std::exchange(session->pendingOffer, std::nullopt);
    const QStringList client = sfuMediaIds(clientSdp);
    if (sfuMediaIds(offer).mid(0, client.size()) == client) {
        ++session->staleAnswers;
        session->crossedOffer = offer;
    } else {
        session->crossedOffer.clear();
    }
    session->offerWanted = true;
    // The sections it added are named again by the next offer.
    for (Link &link : session->sending) {
        if (session->peer->midOf(link.pad).isEmpty())
            link.mid.clear();
    }
}

void SfuServer::sendUnreachableCandidates(Session *session, int count)
{
    const UnreachableCandidates candidates(m_faults.upperCaseTypes, session->localMids.value(0));
    for (int i = 0; i < count; ++i)
        sendText(session, candidates.frame(i));
}

void SfuServer::sendUnreachableCandidatesInBatches(Session *session, int first, int count)
{
    const int last = std::min(count, first + kCandidateBatch);
    const UnreachableCandidates candidates(m_faults.upperCaseTypes, session->localMids.value(0));
    for (int i = first; i < last; ++i)
        sendText(session, candidates.frame(i));
    if (last >= count)
        return;
    QTimer::singleShot(0, this, [this, token = session->token, last, count] {
        const auto it = m_sessions.find(token);
        if (it != m_sessions.end())
            sendUnreachableCandidatesInBatches(it->second.get(), last, count);
    });
}

void SfuServer::handleAnswer(Session *session, const QJsonObject &frame)
{
    const QString sdp = frame.value("sdp").toString();
    if (sdp.isEmpty() || !session->peer)
        return;
    // The client answers an offer given up after a glare before the one made since.
    if (session->staleAnswers > 0) {
        --session->staleAnswers;
        return;
    }
    // An answer that no offer waits for (a repeated offer's) changes nothing; so does one whose media
    // sections are not those of the pending offer: a repeated offer's second answer can arrive after the
    // next offer went out, once the first answer let it go.
    if (!session->pendingOffer || sfuMediaIds(sdp) != sfuMediaIds(*session->pendingOffer))
        return;
    const QString offer = *std::exchange(session->pendingOffer, std::nullopt);
    // Her own sections stay ones she sends on (see handleOffer) while her answer has her send nothing.
    session->peer->applyNegotiation(offer, sfuInactiveAsSending(sdp, offer), session->pendingOfferNumber);
    session->peer->startSenders();
    if (session->offerWanted)
        negotiate(session);
}

void SfuServer::handleCandidate(Session *session, const QJsonObject &frame)
{
    const QString candidate = frame.value("candidate").toString();
    if (candidate.isEmpty() || !session->peer)
        return;
    session->peer->addRemoteCandidate(frame.value("sdpMLineIndex").toInt(), candidate);
}

void SfuServer::releaseHeldAnswer(Session *session)
{
    if (!session->heldAnswer)
        return;
    const QJsonObject frame = *std::exchange(session->heldAnswer, std::nullopt);
    sendDescription(session, QStringLiteral("answer"), frame.value("sdp").toString());
    if (session->offerWanted)
        negotiate(session);
}

void SfuServer::join(Session *session)
{
    // The newcomer receives what the others already publish.
    Room &room = m_rooms[session->room];
    for (Session *member : std::as_const(room.members)) {
        if (member == session)
            continue;
        for (const auto &track : std::as_const(member->published)) {
            if (receives(*session, *member, *track))
                session->sending.append({member, track.get(), session->peer->addSender(*track->received)});
        }
    }
    if (!session->sending.isEmpty())
        negotiate(session);
}

QList<SfuServer::Session *> SfuServer::publish(Session *session, const SfuReceivedTrack &received)
{
    auto track = std::make_shared<Track>();
    track->kind = received.kind;
    track->ssrc = received.ssrc;
    track->received = std::make_shared<SfuReceivedTrack>(received);
    gst_caps_ref(track->received->caps);
    track->trackId = u"591u"_qs + QString::number(session->userId) + u'-' + received.kind + u'-'
                     + QString::number(received.ssrc);
    session->published.append(track);
    meterIfAsked(*session, *track);
    if (received.kind == u"audio")
        received.fanout->readAudioLevels(session->audioLevelId);
    Room &room = m_rooms[session->room];
    QList<Session *> changed;
    for (Session *member : std::as_const(room.members)) {
        if (member == session || !member->joined || !receives(*member, *session, *track))
            continue;
        member->sending.append({session, track.get(), member->peer->addSender(*track->received)});
        changed.append(member);
    }
    return changed;
}

void SfuServer::negotiateEach(const QList<Session *> &members)
{
    QList<Session *> done;
    for (Session *member : members) {
        if (done.contains(member))
            continue;
        done.append(member);
        negotiate(member);
    }
}

void SfuServer::negotiate(Session *session)
{
    // One offer at a time, and only on a socket whose first client offer was answered.
    if (!session->peer || !session->joined || !session->socket || session->pendingOffer || session->heldAnswer) {
        session->offerWanted = true;
        return;
    }
    session->offerWanted = false;
    const QString sdp = sfuRenameMediaIds(session->peer->offer(), std::exchange(session->crossedOffer, {}));
    session->pendingOffer = sdp;
    session->pendingOfferNumber = session->peer->offersMade();
    session->localMids = sfuMediaIds(sdp);
    sendDescription(session, QStringLiteral("offer"), sdp);
    if (m_faults.duplicateOffers)
        sendDescription(session, QStringLiteral("offer"), sdp, true);
}

void SfuServer::sendDescription(Session *session, const QString &type, const QString &sdp, bool repeat)
{
    // webrtcbin names a new section's media id only once its negotiation is complete; until then the
    // sections an offer adds belong to the links without one, in the order they were made.
    const QStringList mids = sfuMediaIds(sdp);
    if (type == u"offer") {
        QStringList added;
        for (const QString &mid : mids) {
            if (!session->knownMids.contains(mid))
                added.append(mid);
        }
        qsizetype next = 0;
        for (Link &link : session->sending) {
            if (link.mid.isEmpty())
                link.mid = session->peer->midOf(link.pad);
            if (link.mid.isEmpty() && next < added.size())
                link.mid = added.at(next++);
        }
    }
    session->knownMids = mids;
    QList<SfuSentTrack> tracks;
    for (const Link &link : std::as_const(session->sending)) {
        if (!link.mid.isEmpty()) {
            tracks.append({link.mid, u"591u"_qs + QString::number(link.publisher->userId), link.track->trackId,
                           link.track->ssrc});
        }
    }
    QJsonObject frame{{"type", type}, {"sdp", sfuDescribeForwardedTracks(sdp, tracks, m_faults.msidForm)}};
    // Revisions count up per session, across its sockets; a repeated frame keeps its revision.
    if (!repeat)
        ++session->revision;
    switch (m_faults.revision) {
    case SfuFaults::Revision::Increasing: frame.insert("sdp_rev", session->revision); break;
    case SfuFaults::Revision::Stale: frame.insert("sdp_rev", session->revision - 2); break;
    case SfuFaults::Revision::Absent: break;
    case SfuFaults::Revision::Text: frame.insert("sdp_rev", QString::number(session->revision)); break;
    }
    send(session, frame);
}

void SfuServer::sendCandidate(Session *session, int mlineIndex, const QString &candidate)
{
    QString text = candidate;
    if (!text.startsWith(u"candidate:"))
        text.prepend(u"candidate:"_qs);
    send(session, QJsonObject{{"type", "candidate"},
                              {"candidate", text},
                              {"sdpMid", session->localMids.value(mlineIndex)},
                              {"sdpMLineIndex", mlineIndex}});
    releaseHeldAnswer(session);
}

void SfuServer::send(Session *session, QJsonObject frame)
{
    if (m_faults.upperCaseTypes)
        frame.insert("type", frame.value("type").toString().toUpper());
    sendRaw(session, QJsonDocument(frame).toJson(QJsonDocument::Compact), false);
}

void SfuServer::sendRaw(Session *session, const QByteArray &payload, bool binary)
{
    if (!binary)
        return sendText(session, QString::fromUtf8(payload));
    QWebSocket *socket = session->socket.get();
    if (!socket)
        return;
    socket->sendBinaryMessage(payload);
    sent(session);
}

void SfuServer::sendText(Session *session, const QString &text)
{
    QWebSocket *socket = session->socket.get();
    if (!socket)
        return;
    socket->sendTextMessage(text);
    sent(session);
}

void SfuServer::sent(Session *session)
{
    QWebSocket *socket = session->socket.get();
    ++session->framesSent;
    if (session->framesUntilDrop > 0 && --session->framesUntilDrop == 0) {
        session->framesUntilDrop = -1;
        socket->flush();
        socket->abort();
    }
}

void SfuServer::endSupersededBy(Session &session)
{
    // A client that asked for a new session (a reconnect after its old one seemed gone) is not a member
    // who left: the others hear no "peer_left", and her old media give way to what the new session sends.
    // What her old sessions were not told yet, the new one is.
    QList<Session *> superseded;
    for (const auto &[token, other] : m_sessions) {
        if (other.get() != &session && !other->bot && other->userId == session.userId && other->room == session.room)
            superseded.append(other.get());
    }
    for (Session *other : std::as_const(superseded)) {
        // Said on the new session's socket as what still holds (sayAgain).
        for (const QJsonObject &departure : std::as_const(other->departures))
            keepDeparture(session, departure);
        // Her client shows what it showed: the new session's first offer holds that video only.
        if (!session.shownVideo)
            session.shownVideo = other->shownVideo;
        end(other, false, Departure::Quiet);
    }
}

void SfuServer::end(Session *session, bool sendBye, Departure departure)
{
    if (sendBye) {
        send(session, QJsonObject{{"type", "bye"}});
        m_endedWithBye.insert(session->token);
    }
    m_absences.back(session->token);
    m_socketLog.closed(session->socketRecord);
    stopMeters(*session);
    const auto it = m_sessions.find(session->token);
    std::unique_ptr<Session> owned = std::move(it->second);
    m_sessions.erase(it);
    if (session->attaches > 0 && onPresence)
        onPresence(session->userId, session->room, false, departure == Departure::Lost && !session->socket);
    if (session->bot && onBot)
        onBot(session->userId, session->room, false);

    if (session->peer || session->bot) {
        if (session->peer)
            session->peer->stop();
        if (session->bot)
            session->bot->stop();
        Room &room = m_rooms[session->room];
        room.members.removeAll(session);
        // Every other user's session in the room hears it, joined or not: a member between two sockets (or
        // two sessions) when it happens hears it on her next one.
        if (departure != Departure::Quiet) {
            const QJsonObject left{{"type", "peer_left"},
                                   {"user_id", session->userId},
                                   {"reason", departure == Departure::Bye ? "bye" : "lost"}};
            for (const auto &[token, other] : m_sessions) {
                if (other->room == session->room && !other->bot && other->userId != session->userId)
                    tell(other.get(), left);
            }
        }
        for (Session *member : std::as_const(room.members)) {
            bool changed = false;
            for (qsizetype i = member->sending.size() - 1; i >= 0; --i) {
                if (member->sending.at(i).publisher != session)
                    continue;
                member->peer->removeSender(member->sending.at(i).pad);
                member->sending.removeAt(i);
                changed = true;
            }
            if (changed)
                negotiate(member);
        }
        session->sending.clear();
        session->peer.reset();
        session->bot.reset();
        for (const auto &track : std::as_const(session->published))
            gst_caps_unref(track->received->caps);
        if (room.members.isEmpty())
            m_rooms.erase(session->room);
        if (m_rooms.empty())
            releaseFreedMemory();
    }
    if (std::shared_ptr<QWebSocket> socket = std::exchange(session->socket, nullptr)) {
        socket->disconnect(this);
        socket->close(QWebSocketProtocol::CloseCodeNormal, QStringLiteral("bye"));
        QMetaObject::invokeMethod(this, [socket] {}, Qt::QueuedConnection);
    }
}

void SfuServer::releaseFreedMemory()
{
    // The media threads' allocator arenas keep what their pipelines freed; with no pipeline left it goes
    // back to the system, once the session being ended and the threads that outlive its pipeline are gone.
    QTimer::singleShot(kReleaseFreedMemoryDelayMs, this, [this] {
        if (m_rooms.empty())
            malloc_trim(0);
    });
}

void SfuServer::reset()
{
    while (!m_sessions.empty())
        end(m_sessions.begin()->second.get(), false, Departure::Quiet);
    for (const auto &socket : std::as_const(m_refused))
        socket->disconnect(this);
    m_refused.clear();
    m_faults = SfuFaults();
    m_lostSocketGrace = kDefaultLostSocketGrace;
    m_userAttaches.clear();
    m_absences.clear();
    m_socketLog.clear();
    m_endedWithBye.clear();
    m_meteredUsers.clear();
    m_meters.clear();
}

void SfuServer::endRoom(const QString &room)
{
    QList<Session *> ending;
    for (const auto &[token, session] : m_sessions) {
        if (session->room == room)
            ending.append(session.get());
    }
    for (Session *session : std::as_const(ending))
        end(session, true, Departure::Quiet);
}

QList<SfuServer::Session *> SfuServer::sessionsOf(const QJsonObject &body)
{
    const qint64 userId = body.value("user_id").toInteger();
    const QString room = body.value("room").toString();
    QList<Session *> sessions;
    for (auto &[token, session] : m_sessions) {
        if (session->userId == userId && (room.isEmpty() || session->room == room))
            sessions.append(session.get());
    }
    return sessions;
}

QJsonObject SfuServer::describe(const Session &session) const
{
    QJsonArray sending;
    for (const Link &link : session.sending) {
        sending.append(QJsonObject{{"mid", link.mid},
                                   {"stream_id", u"591u"_qs + QString::number(link.publisher->userId)},
                                   {"kind", link.track->kind}});
    }
    QJsonValue shownVideo; // null until the member says
    if (session.shownVideo) {
        QList<qint64> ids(session.shownVideo->cbegin(), session.shownVideo->cend());
        std::sort(ids.begin(), ids.end());
        QJsonArray shown;
        for (const qint64 id : ids)
            shown.append(id);
        shownVideo = shown;
    }
    QJsonArray published;
    for (const auto &track : session.published)
        published.append(QJsonObject{{"kind", track->kind}, {"ssrc", qint64(track->ssrc)}});
    QJsonObject received;
    for (auto it = session.received.begin(); it != session.received.end(); ++it)
        received.insert(it.key(), it.value());
    const auto tally = m_userAttaches.find({session.room, session.userId});
    const int userAttaches = tally == m_userAttaches.end() ? 0 : tally->second;
    return QJsonObject{{"user_id", session.userId},
                       {"room", session.room},
                       {"bot", session.bot != nullptr},
                       {"connected", session.socket != nullptr},
                       {"attaches", session.attaches},
                       {"user_attaches", userAttaches},
                       {"joined", session.joined},
                       {"sdp_rev", session.revision},
                       {"sections", int(session.knownMids.size())},
                       {"awaiting_answer", session.pendingOffer.has_value()},
                       {"frames_sent", session.framesSent},
                       {"received", received},
                       {"failed_frames", session.failedFrames},
                       {"published", published},
                       {"sending", sending},
                       {"shown_video", shownVideo}};
}

HttpReply SfuServer::control(const QString &what, const QByteArray &method, const QJsonObject &body)
{
    if (what == u"faults") {
        if (method == "DELETE") {
            m_faults = SfuFaults();
            return jsonReply(200, m_faults.toJson());
        }
        if (method == "POST") {
            const QString error = m_faults.update(body);
            if (!error.isEmpty())
                return errorReply(422, QStringLiteral("invalid_body"), error);
        }
        return jsonReply(200, m_faults.toJson());
    }
    if (what == u"sessions" && method == "GET") {
        QJsonArray sessions;
        for (const auto &[token, session] : m_sessions)
            sessions.append(describe(*session));
        return jsonReply(200, QJsonObject{{"sessions", sessions}, {"pipelines", liveSfuPipelines()}});
    }
    if (what == u"sockets") {
        if (method == "DELETE")
            m_socketLog.clear();
        return jsonReply(200, QJsonObject{{"sockets", m_socketLog.toJson()}});
    }
    if (what == u"meter")
        return controlMeter(method, body);
    if (what == u"grace" && method == "POST") {
        if (body.contains("grace_ms")) {
            const qint64 grace = body.value("grace_ms").toInteger(-1);
            if (grace < 0 || grace > kMaxLostSocketGrace.count())
                return errorReply(422, QStringLiteral("invalid_body"), QStringLiteral("grace_ms must be 0 to 600000"));
            m_lostSocketGrace = std::chrono::milliseconds(grace);
        }
        return jsonReply(200, QJsonObject{{"grace_ms", qint64(m_lostSocketGrace.count())}});
    }
    if (what == u"bots" || what.startsWith(u"bots/"))
        return controlBots(what, method, body);
    const QList<Session *> sessions = sessionsOf(body);
    if (method != "POST")
        return errorReply(404, QStringLiteral("not_found"), QStringLiteral("Unknown control call"));
    if (what == u"drop") {
        // Now, or after the SFU has sent that many more frames on the socket.
        const int after = body.value("after_frames").toInt(0);
        int dropped = 0;
        for (Session *session : sessions) {
            if (!session->socket)
                continue;
            ++dropped;
            if (after > 0)
                session->framesUntilDrop = after;
            else
                session->socket->abort();
        }
        return okReply({{"dropped", dropped}});
    }
    if (what == u"bye") {
        for (Session *session : sessions)
            end(session, true, Departure::Lost);
        return okReply({{"ended", int(sessions.size())}});
    }
    if (what == u"send") {
        const QString frame = body.value("frame").toString();
        for (Session *session : sessions) {
            if (frame == u"non_json")
                sendRaw(session, "{\"type\": \"offer\", \"sdp\": ", false);
            else if (frame == u"non_object")
                sendRaw(session, "[\"offer\"]", false);
            else if (frame == u"binary")
                sendRaw(session, QJsonDocument(QJsonObject{{"type", "bye"}}).toJson(QJsonDocument::Compact), true);
            else
                return errorReply(422, QStringLiteral("invalid_body"), QStringLiteral("Unknown frame"));
        }
        return okReply({{"sent", int(sessions.size())}});
    }
    if (what == u"renegotiate") {
        for (Session *session : sessions)
            negotiate(session);
        return okReply({{"sessions", int(sessions.size())}});
    }
    return errorReply(404, QStringLiteral("not_found"), QStringLiteral("Unknown control call"));
}

SfuServer::Session *SfuServer::addBot(const QString &room, qint64 userId, bool speaking)
{
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    auto owned = std::make_unique<Session>();
    Session *session = owned.get();
    session->token = newToken();
    session->userId = userId;
    session->room = room;
    Room &members = m_rooms[room];
    session->bot = std::make_unique<SfuBot>(int(members.members.size()), speaking);
    m_sessions.emplace(session->token, std::move(owned));
    members.members.append(session);
    // Its tracks reach the joined members now, and the others when they join.
    QList<Session *> changed;
    for (const SfuReceivedTrack &track : session->bot->tracks())
        changed += publish(session, track);
    negotiateEach(changed);
    if (onBot)
        onBot(userId, room, true);
    return session;
}

HttpReply SfuServer::controlBots(const QString &what, const QByteArray &method, const QJsonObject &body)
{
    const auto botJson = [](const Session &session) {
        return QJsonObject{{"user_id", session.userId},
                           {"room", session.room},
                           {"colour", session.bot->colour()},
                           {"speaking", session.bot->speaking()}};
    };
    const auto botsOf = [this](qint64 userId, const QString &room) {
        QList<Session *> bots;
        for (auto &[token, session] : m_sessions) {
            if (session->bot && (userId <= 0 || session->userId == userId) && (room.isEmpty() || session->room == room))
                bots.append(session.get());
        }
        return bots;
    };
    if (what == u"bots" && method == "GET") {
        QJsonArray bots;
        for (const Session *session : botsOf(0, QString()))
            bots.append(botJson(*session));
        return jsonReply(200, QJsonObject{{"bots", bots}});
    }
    if (method != "POST")
        return errorReply(404, QStringLiteral("not_found"), QStringLiteral("Unknown control call"));
    const QString room = body.value("room").toString();
    if (what == u"bots") {
        const int count = body.value("count").toInt(1);
        const QJsonArray userIds = body.value("user_ids").toArray();
        if (room.isEmpty() || count < 1 || count > kMaxBotsPerCall
            || (!userIds.isEmpty() && userIds.size() != count))
            return errorReply(422, QStringLiteral("invalid_body"),
                              QStringLiteral("A room, a count of 1 to 16 and as many user ids as bots"));
        const bool speaking = body.value("speaking").toBool(true);
        QSet<qint64> taken;
        for (const auto &[token, session] : m_sessions) {
            if (session->room == room)
                taken.insert(session->userId);
        }
        QJsonArray added;
        qint64 next = kFirstBotUserId;
        for (int i = 0; i < count; ++i) {
            qint64 userId = userIds.isEmpty() ? 0 : userIds.at(i).toInteger();
            if (userId <= 0) {
                while (taken.contains(next))
                    ++next;
                userId = next;
            } else if (taken.contains(userId)) {
                return errorReply(422, QStringLiteral("invalid_body"),
                                  QStringLiteral("User %1 is in the room already").arg(userId));
            }
            taken.insert(userId);
            try {
                added.append(botJson(*addBot(room, userId, speaking)));
            } catch (const SfuMediaError &error) {
                return errorReply(500, QStringLiteral("bot_failed"), QString::fromUtf8(error.what()));
            }
        }
        return okReply({{"bots", added}});
    }
    const qint64 userId = body.value("user_id").toInteger();
    if (what == u"bots/remove") {
        const QList<Session *> bots = botsOf(userId, room);
        for (Session *bot : bots)
            end(bot, false, Departure::Bye);
        return okReply({{"removed", int(bots.size())}});
    }
    if (what == u"bots/speaking") {
        if (!body.value("speaking").isBool())
            return errorReply(422, QStringLiteral("invalid_body"), QStringLiteral("\"speaking\" must be true or false"));
        const QList<Session *> bots = botsOf(userId, room);
        for (Session *bot : bots)
            bot->bot->setSpeaking(body.value("speaking").toBool());
        return okReply({{"bots", int(bots.size())}});
    }
    if (what == u"bots/stall") {
        // Members whose media stop while they stay in the room: their streams go on without packets.
        const QList<Session *> bots = botsOf(userId, room);
        for (Session *bot : bots)
            bot->bot->stop();
        return okReply({{"bots", int(bots.size())}});
    }
    return errorReply(404, QStringLiteral("not_found"), QStringLiteral("Unknown control call"));
}

} // namespace velmora::testservice
