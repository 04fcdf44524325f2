/*
 * Keeps one record per socket in a list and finds it by number: the record's index plus
 * m_firstNumber. Records leave the list only all together, in clear(), so the numbers in between
 * stay valid without being stored.
 */
#include "sfu_socket_log.h"

#include <QJsonObject>

namespace velmora::testservice {

int SfuSocketLog::opened(qint64 userId, const QString &room, int session, int attach)
{
    m_sockets.append({.userId = userId, .room = room, .session = session, .attach = attach});
    // With m_firstNumber 5 and two records held, the third gets 5 + 3 - 1 = 7.
    return m_firstNumber + int(m_sockets.size()) - 1;
}

void SfuSocketLog::received(int socket, const QString &type)
{
    Socket *record = find(socket);
    if (!record)
        return;
    if (record->frames.size() < kMaxFrames)
        record->frames.append(type);
    ++record->frameCount;
}

void SfuSocketLog::closed(int socket)
{
    if (Socket *record = find(socket))
        record->open = false;
}

void SfuSocketLog::clear()
{
    // Must come before the list is emptied, or 0 would be added and old numbers given again.
    m_firstNumber += int(m_sockets.size());
    m_sockets.clear();
}

// The pointer holds until m_sockets next changes.
SfuSocketLog::Socket *SfuSocketLog::find(int socket)
{
    const int index = socket - m_firstNumber;
    return index >= 0 && index < m_sockets.size() ? &m_sockets[index] : nullptr;
}

QJsonArray SfuSocketLog::toJson() const
{
    QJsonArray sockets;
    for (const Socket &socket : m_sockets) {
        sockets.append(QJsonObject{{"user_id", socket.userId},
                                   {"room", socket.room},
                                   {"session", socket.session},
                                   {"attach", socket.attach},
                                   {"open", socket.open},
                                   {"frames", QJsonArray::fromStringList(socket.frames)},
                                   {"frame_count", socket.frameCount}});
    }
    return sockets;
}

} // namespace velmora::testservice
