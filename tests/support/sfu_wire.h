#pragma once

// What the SFU's record of its sockets (GET /_control/sfu/sockets) says of the order of the clients' frames.

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace velmora::testing {

// The sockets whose first frame from the client was not its offer: "user <id> session <n> socket <a>: <its first
// frames>". A socket that received nothing is not one of them.
inline QStringList socketsNotOpenedByAnOffer(const QList<QJsonObject> &sockets)
{
    QStringList wrong;
    for (const QJsonObject &socket : sockets) {
        const QStringList frames = socket.value(QStringLiteral("frames")).toVariant().toStringList();
        if (!frames.isEmpty() && frames.first() != u"offer") {
            wrong.append(QStringLiteral("user %1 session %2 socket %3: %4")
                             .arg(socket.value(QStringLiteral("user_id")).toInteger())
                             .arg(socket.value(QStringLiteral("session")).toInt())
                             .arg(socket.value(QStringLiteral("attach")).toInt())
                             .arg(frames.mid(0, 6).join(u' ')));
        }
    }
    return wrong;
}

// How many offers the user's sockets received from the `since`-th frame of each socket on (sockets not in `since`
// count from their first frame): `since` maps a socket's index in the record to its frame count at some moment.
inline int offersSince(const QList<QJsonObject> &sockets, qint64 userId, const QList<int> &since)
{
    int offers = 0;
    for (qsizetype i = 0; i < sockets.size(); ++i) {
        if (sockets.at(i).value(QStringLiteral("user_id")).toInteger() != userId)
            continue;
        const QStringList frames = sockets.at(i).value(QStringLiteral("frames")).toVariant().toStringList();
        for (qsizetype frame = i < since.size() ? since.at(i) : 0; frame < frames.size(); ++frame)
            offers += frames.at(frame) == u"offer";
    }
    return offers;
}

// Each socket's frame count now, for offersSince().
inline QList<int> frameCounts(const QList<QJsonObject> &sockets)
{
    QList<int> counts;
    for (const QJsonObject &socket : sockets)
        counts.append(socket.value(QStringLiteral("frames")).toArray().size());
    return counts;
}

} // namespace velmora::testing
