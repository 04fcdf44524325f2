#pragma once

#include "meeting_event.h"

#include <QHash>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class QWebSocket;

namespace velmora::testservice {

// The connections of "/meeting/ws": one room each, for one signed-in user. A connection receives
// {"event", "data"} for every event of its room whose recipients include its user; the service sends
// nothing else and never answers a frame (the client's "ping"). It also counts, for the tests, the
// most connections that one user held to one room at once.
class MeetingEventSocket : public QObject
{
    Q_OBJECT
public:
    // Close codes of a refused connection.
    static constexpr int kRefusedToken = 4401;
    static constexpr int kNotAMember = 4403;
    static constexpr int kUnknownRoom = 4404;

    explicit MeetingEventSocket(QObject *parent = nullptr);
    ~MeetingEventSocket() override;

    // A connection of the user to the room was taken or has closed.
    std::function<void(qint64 roomId, qint64 userId, bool open)> onConnection;

    // Takes a connection to `roomId` of `userId`, or refuses it with `refusal` (a close code above).
    void accept(std::shared_ptr<QWebSocket> socket, qint64 roomId, qint64 userId);
    void refuse(std::shared_ptr<QWebSocket> socket, int closeCode);
    void publish(const MeetingEvent &event);

    // Closes the connections of the room (0: every room) and of the user (0: every user); returns how many.
    int drop(qint64 roomId, qint64 userId);
    void closeAll();
    // Back to no connections counted (a reset of the service); open ones are closed.
    void reset();

    struct Open
    {
        qint64 roomId = 0;
        qint64 userId = 0;
    };
    QList<Open> openConnections() const;
    // The most connections one user held to one room at the same time since the last reset.
    int mostAtOnce() const { return m_mostAtOnce; }

private:
    struct Connection
    {
        std::shared_ptr<QWebSocket> socket;
        qint64 roomId = 0;
        qint64 userId = 0;
    };

    void forget(QWebSocket *socket);
    int countOf(qint64 roomId, qint64 userId) const;

    QList<Connection> m_connections;
    QList<std::shared_ptr<QWebSocket>> m_refused;
    int m_mostAtOnce = 0;
};

} // namespace velmora::testservice
