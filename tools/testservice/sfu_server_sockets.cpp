// What carries over between the sockets of an SFU session: the record of what each socket received, the wait
// for a member whose socket closed, and what the SFU says again on a new socket because it may have died unread
// with an earlier one.

#include "sfu_server.h"

#include "sfu_peer.h"

#include <QJsonDocument>
#include <QWebSocket>

#include <algorithm>

namespace velmora::testservice {

void SfuServer::sayByeAgain(const std::shared_ptr<QWebSocket> &socket, const QString &token)
{
    // The session is over, and the client that comes back to it may have missed the "bye": it hears it again
    // before its socket is refused as any spent token's.
    if (!m_endedWithBye.contains(token))
        return;
    const QString type = m_faults.upperCaseTypes ? QStringLiteral("BYE") : QStringLiteral("bye");
    socket->sendTextMessage(QString::fromUtf8(QJsonDocument(QJsonObject{{"type", type}}).toJson(QJsonDocument::Compact)));
}

void SfuServer::keepDeparture(Session &member, const QJsonObject &frame)
{
    const qint64 userId = frame.value("user_id").toInteger();
    member.departures.removeIf([userId](const QJsonObject &kept) { return kept.value("user_id").toInteger() == userId; });
    member.departures.append(frame);
}

void SfuServer::tell(Session *member, const QJsonObject &frame)
{
    keepDeparture(*member, frame);
    send(member, frame); // nothing without a socket: said on the next one
}

bool SfuServer::stillGone(const Session &member, const QJsonObject &departure) const
{
    // A member who has a session in the room again is back, whatever was said of her before.
    const qint64 userId = departure.value("user_id").toInteger();
    return std::none_of(m_sessions.cbegin(), m_sessions.cend(), [&](const auto &entry) {
        return entry.second->room == member.room && entry.second->userId == userId;
    });
}

void SfuServer::sayAgain(Session *session)
{
    // The client handles a repeated word once: a "peer_left" it has seen changes nothing, and an offer whose
    // revision it has applied is dropped.
    for (const QJsonObject &departure : std::as_const(session->departures)) {
        if (stillGone(*session, departure))
            send(session, departure);
    }
    if (session->pendingOffer)
        sendDescription(session, QStringLiteral("offer"), *session->pendingOffer, true);
}

void SfuServer::recordSocket(Session *session)
{
    m_absences.back(session->token);
    m_socketLog.closed(session->socketRecord); // the socket it replaces, if that had not closed yet
    session->socketRecord = m_socketLog.opened(session->userId, session->room, session->number, session->attaches);
}

void SfuServer::socketGone(Session *session)
{
    m_socketLog.closed(session->socketRecord);
    m_absences.away(session->token, m_lostSocketGrace);
}

void SfuServer::endLost(const QString &token)
{
    const auto it = m_sessions.find(token);
    if (it != m_sessions.end() && !it->second->socket)
        end(it->second.get(), false, Departure::Lost);
}

} // namespace velmora::testservice
