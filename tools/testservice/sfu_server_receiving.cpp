// What each member of a room receives: every track of the others until she says which members' video she shows
// ("shown_video"), then that video only. Her sections follow: what she no longer receives gives up its section (which
// a later track takes over), and what she receives anew gets one, its first packet a key frame.

#include <gst/gst.h>

#include "sfu_server.h"

#include "sfu_peer.h"

#include <QJsonArray>

namespace velmora::testservice {

bool SfuServer::receives(const Session &member, const Session &publisher, const Track &track)
{
    if (track.kind != u"video" || !member.shownVideo)
        return true;
    return member.shownVideo->contains(publisher.userId);
}

void SfuServer::handleShownVideo(Session *session, const QJsonObject &frame)
{
    const QJsonValue ids = frame.value("user_ids");
    if (!ids.isArray()) {
        ++session->received[QStringLiteral("invalid")];
        return;
    }
    QSet<qint64> shown;
    for (const QJsonValue &id : ids.toArray()) {
        if (id.isDouble() && id.toInteger() > 0)
            shown.insert(id.toInteger());
    }
    if (session->shownVideo == shown)
        return;
    session->shownVideo = shown;
    followReceiving(session);
}

void SfuServer::followReceiving(Session *session)
{
    if (!session->peer || !session->joined)
        return;
    bool changed = false;
    for (qsizetype i = session->sending.size() - 1; i >= 0; --i) {
        const Link &link = session->sending.at(i);
        if (receives(*session, *link.publisher, *link.track))
            continue;
        session->peer->removeSender(link.pad);
        session->sending.removeAt(i);
        changed = true;
    }
    for (Session *member : std::as_const(m_rooms[session->room].members)) {
        if (member == session)
            continue;
        for (const auto &track : std::as_const(member->published)) {
            const bool linked = std::any_of(session->sending.cbegin(), session->sending.cend(),
                                            [&](const Link &link) { return link.track == track.get(); });
            if (linked || !receives(*session, *member, *track))
                continue;
            session->sending.append({member, track.get(), session->peer->addSender(*track->received)});
            changed = true;
        }
    }
    if (changed)
        negotiate(session);
}

} // namespace velmora::testservice
