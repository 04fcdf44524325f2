#pragma once

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace velmora::testservice {

// What each "/sfu/ws" socket that reached a session received, in order: the type of every frame (lower-cased;
// "invalid" for a text that is no JSON object, "binary" for a binary frame), so that a test can read on the wire
// what the client sent first on each of its sockets. Kept from the service's start or last reset, oldest socket
// first; each socket keeps its first kMaxFrames types and counts the rest.
class SfuSocketLog
{
public:
    static constexpr int kMaxFrames = 1000;

    // A socket attached to session number `session` of `userId` in `room`, as its `attach`-th socket: the number
    // under which its frames are kept (never given twice, also across clear()).
    int opened(qint64 userId, const QString &room, int session, int attach);
    // Both do nothing for a socket opened before the last clear().
    void received(int socket, const QString &type);
    void closed(int socket);
    void clear();
    // [{"user_id", "room", "session", "attach", "open", "frames": [type...], "frame_count"}]
    QJsonArray toJson() const;

private:
    struct Socket
    {
        qint64 userId = 0;
        QString room;
        int session = 0;
        int attach = 0;
        bool open = true;
        QStringList frames;
        int frameCount = 0;
    };
    Socket *find(int socket);

    QList<Socket> m_sockets;
    int m_firstNumber = 0; // of m_sockets' first
};

} // namespace velmora::testservice
