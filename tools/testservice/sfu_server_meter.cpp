// How loud the audio is that members publish, as the SFU receives it: asked for per member through the control
// call "meter", measured for each of her audio tracks, the present ones and those her later sessions publish.

#include "sfu_server.h"

#include "sfu_audio_meter.h"
#include "sfu_peer.h"

#include <QJsonArray>

#include <cstdio>

namespace velmora::testservice {

// DELETE ends the measuring and forgets the results. POST adds a request, opens meters for what
// that user publishes now, then answers like any other method: with the levels of the meters held.
HttpReply SfuServer::controlMeter(const QByteArray &method, const QJsonObject &body)
{
    if (method == "DELETE") {
        // The requests go too: left in place, they would make the next meterIfAsked() open a meter
        // again.
        m_meteredUsers.clear();
        m_meters.clear();
        return jsonReply(200, QJsonObject{{"tracks", QJsonArray()}});
    }
    if (method == "POST") {
        const qint64 userId = body.value("user_id").toInteger();
        if (userId <= 0)
            return errorReply(422, QStringLiteral("invalid_body"), QStringLiteral("A user id"));
        // A missing room is kept as an empty string, which meterIfAsked() takes for any room.
        m_meteredUsers.append({userId, body.value("room").toString()});
        for (const auto &[token, session] : m_sessions) {
            for (const auto &track : std::as_const(session->published))
                meterIfAsked(*session, *track);
        }
    }
    QJsonArray tracks;
    for (const Meter &meter : m_meters) {
        QJsonArray levels;
        // One decimal is kept: -23.456 becomes -234.56, rounds to -235 and is listed as -23.5.
        for (const double level : meter.meter->levels())
            levels.append(qRound(level * 10) / 10.0);
        tracks.append(QJsonObject{{"user_id", meter.userId}, {"room", meter.room}, {"ssrc", qint64(meter.ssrc)},
                                  {"rms", levels}});
    }
    return jsonReply(200, QJsonObject{{"tracks", tracks}});
}

void SfuServer::meterIfAsked(const Session &session, const Track &track)
{
    if (track.kind != u"audio" || session.bot)
        return;
    const bool asked = std::any_of(m_meteredUsers.cbegin(), m_meteredUsers.cend(), [&](const auto &metered) {
        return metered.first == session.userId && (metered.second.isEmpty() || metered.second == session.room);
    });
    // Token and ssrc together name a track, so a repeated request opens no second meter, while a
    // new session of the same user gets its own.
    const bool metered = std::any_of(m_meters.cbegin(), m_meters.cend(), [&](const Meter &meter) {
        return meter.token == session.token && meter.ssrc == track.ssrc;
    });
    if (!asked || metered)
        return;
    // A meter that cannot be built adds no entry, so the other tracks go on and a later call tries
    // this one again.
    try {
        m_meters.push_back({session.userId, session.room, session.token, track.ssrc,
                            std::make_unique<SfuAudioMeter>(*track.received)});
    } catch (const SfuMediaError &error) {
        std::fprintf(stderr, "velmora_testservice: sfu user=%lld meter: %s\n", static_cast<long long>(session.userId),
                     error.what());
    }
}

// Stopped meters stay in m_meters, so their levels can still be read after the session is over.
void SfuServer::stopMeters(const Session &session)
{
    for (Meter &meter : m_meters) {
        if (meter.token == session.token)
            meter.meter->stop();
    }
}

} // namespace velmora::testservice
