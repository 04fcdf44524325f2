// What each member of a room receives: every track of the others until she says which members' video she shows
// ("shown_video"); from then on that video only, and the audio of the loudest few: three members, who keep their
// place while they speak or while nobody without one does (a member speaks while her packets carry a level of speech,
// or a bot while its tone is on, and for 1.5 s after). Her sections follow: what she no longer receives gives up its
// section (which a later track takes over), and what she receives anew gets one, the first packet of a video a key
// frame.

#include <gst/gst.h>

#include "sfu_server.h"

#include "sfu_bot.h"
#include "sfu_peer.h"
#include "sfu_track_fanout.h"

#include <QJsonArray>
#include <QTimer>

#include <algorithm>

namespace velmora::testservice {
namespace {

// How many members' audio a member that has said what it shows receives.
constexpr qsizetype kLoudestAudio = 3;
// How long a member counts as speaking after her last packet of speech.
constexpr std::chrono::milliseconds kSpeakingSpan{1500};
constexpr std::chrono::milliseconds kLoudestEvery{250};
// How long a member's join waits for her "shown_video" after her first offer.
constexpr std::chrono::milliseconds kJoinWait{150};

} // namespace

bool SfuServer::receives(const Session &member, const Session &publisher, const Track &track)
{
    if (!member.shownVideo)
        return true;
    if (track.kind == u"video")
        return member.shownVideo->contains(publisher.userId);
    return member.audioFrom.contains(publisher.userId);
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
    const bool first = !session->shownVideo;
    session->shownVideo = shown;
    if (first)
        chooseAudio(session);
    if (session->joinWaiting)
        joinNow(session);
    else
        followReceiving(session);
    if (!m_loudest) {
        m_loudest = new QTimer(this);
        connect(m_loudest, &QTimer::timeout, this, &SfuServer::followLoudest);
        m_loudest->start(kLoudestEvery);
    }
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

void SfuServer::joinOnceItSays(Session *session)
{
    // Only a meeting's page says what it shows: a chat call's members join at once.
    if (session->shownVideo || !session->room.startsWith(u"meeting-")) {
        joinNow(session);
        return;
    }
    if (std::exchange(session->joinWaiting, true))
        return;
    QTimer::singleShot(kJoinWait, this, [this, token = session->token] {
        const auto it = m_sessions.find(token);
        if (it != m_sessions.end() && it->second->joinWaiting)
            joinNow(it->second.get());
    });
}

void SfuServer::joinNow(Session *session)
{
    if (session->joined)
        return;
    session->joinWaiting = false;
    session->joined = true;
    join(session);
}

bool SfuServer::chooseAudio(Session *session)
{
    const auto speaks = [](const Session &publisher) {
        if (publisher.bot)
            return publisher.bot->speaking();
        return std::any_of(publisher.published.cbegin(), publisher.published.cend(), [](const auto &track) {
            return track->kind == u"audio" && track->received->fanout->spokeWithin(kSpeakingSpan);
        });
    };
    // The others who publish audio, longest in the room first.
    QList<const Session *> candidates;
    for (const Session *member : std::as_const(m_rooms[session->room].members)) {
        const bool audio = std::any_of(member->published.cbegin(), member->published.cend(),
                                       [](const auto &track) { return track->kind == u"audio"; });
        if (member != session && audio)
            candidates.append(member);
    }
    QSet<qint64> chosen;
    for (const Session *candidate : std::as_const(candidates)) {
        if (session->audioFrom.contains(candidate->userId))
            chosen.insert(candidate->userId);
    }
    // A speaker without a place takes that of one who is silent.
    for (const Session *candidate : std::as_const(candidates)) {
        if (chosen.contains(candidate->userId) || !speaks(*candidate))
            continue;
        if (chosen.size() >= kLoudestAudio) {
            const auto silent = std::find_if(candidates.cbegin(), candidates.cend(), [&](const Session *holder) {
                return chosen.contains(holder->userId) && !speaks(*holder);
            });
            if (silent == candidates.cend())
                break;
            chosen.remove((*silent)->userId);
        }
        chosen.insert(candidate->userId);
    }
    // Free places go to the others in turn, longest in the room first: with few members everybody is heard at once,
    // and the member's audio never stops altogether.
    for (const Session *candidate : std::as_const(candidates)) {
        if (chosen.size() >= kLoudestAudio)
            break;
        chosen.insert(candidate->userId);
    }
    if (chosen == session->audioFrom)
        return false;
    session->audioFrom = chosen;
    return true;
}

void SfuServer::followLoudest()
{
    QList<Session *> choosing;
    for (const auto &[token, session] : m_sessions) {
        if (session->shownVideo && session->joined)
            choosing.append(session.get());
    }
    for (Session *session : std::as_const(choosing)) {
        if (chooseAudio(session))
            followReceiving(session);
    }
}

} // namespace velmora::testservice
