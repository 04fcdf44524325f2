#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <vector>

class QWebSocket;

namespace velmora::testservice {

// Keeps the service's WebSockets honest about the far end being there. Each watched socket is pinged every
// `pingInterval`; one that has received nothing at all (no pong, no frame) for `idleLimit` is aborted, which its
// owner sees as any other drop (a member whose network vanished, or whose process stands still, is then treated
// as one whose connection ended). A live client answers a ping by itself (Qt's QWebSocket and every browser
// stack do), so the clients' own pings, 20 s or more apart, play no part. Time is counted in ticks of the
// service's own event loop: a service that was stopped (SIGSTOP) counts none of the time it stood, so its own
// hang never drops a client.
class SocketLiveness : public QObject
{
public:
    struct Timings
    {
        std::chrono::milliseconds tick{250};
        std::chrono::milliseconds pingInterval{1000};
        std::chrono::milliseconds idleLimit{4000};
    };

    explicit SocketLiveness(Timings timings, QObject *parent = nullptr);
    explicit SocketLiveness(QObject *parent = nullptr)
        : SocketLiveness(Timings{}, parent)
    {
    }

    // Watched until it disconnects or is destroyed.
    void watch(QWebSocket *socket);

private:
    struct Watched
    {
        QPointer<QWebSocket> socket;
        std::chrono::milliseconds idle{};
        std::chrono::milliseconds sincePing{};
    };

    void heard(QWebSocket *socket);
    void forget(QWebSocket *socket);
    void tick();

    Timings m_timings;
    QTimer m_ticks;
    std::vector<Watched> m_watched;
};

} // namespace velmora::testservice
