#pragma once

#include "im_event.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QWebSocket;

namespace velmora::testservice {

// The connections of "/im/ws": each signed-in connection receives {"event", "data"} for every event
// whose recipients include its user. The service sends only JSON objects and never answers a frame.
// Presence: a user's first connection tells their contacts {"user_id", "online": true}, the close of
// their last one {"online": false}.
class ImEventSocket : public QObject
{
    Q_OBJECT
public:
    // Who hears of a user's presence (the users they share a conversation with, or their friends).
    using Watchers = std::function<QList<qint64>(qint64 userId)>;

    explicit ImEventSocket(Watchers watchers, QObject *parent = nullptr);
    ~ImEventSocket() override;

    // Takes a connection whose token named `userId` (none: the token was refused, and the connection is
    // closed with code 4401 and no event). An accepted connection first receives "connected".
    void accept(std::shared_ptr<QWebSocket> socket, std::optional<qint64> userId);
    void publish(const ImEvent &event);

    // Closes every connection of the user; returns how many there were.
    int dropUser(qint64 userId);
    // Sends "session_revoked" {"message"} to every connection of the user, then closes them.
    int revokeSession(qint64 userId, const QString &message);
    // Closes every connection (a reset of the service).
    void closeAll();
    int connectionCount(qint64 userId) const;

private:
    struct Connection
    {
        std::shared_ptr<QWebSocket> socket;
        qint64 userId = 0;
    };

    void send(QWebSocket *socket, const QString &name, const QJsonObject &data);
    void forget(QWebSocket *socket);
    void tellPresence(qint64 userId, bool online);

    Watchers m_watchers;
    QList<Connection> m_connections;
    QList<std::shared_ptr<QWebSocket>> m_refused;
};

} // namespace velmora::testservice
