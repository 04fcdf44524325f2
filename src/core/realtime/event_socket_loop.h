#pragma once

#include "core/network/web_socket_opener.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace velmora::async {
class Timer;
}

namespace velmora::realtime {

// What sets one feature's event socket apart from another's. Every wait runs on async::timeSource().
struct EventSocketSettings
{
    // The area of the loop's log lines ("im_realtime", "meeting_realtime").
    QString logArea;
    // A "ping" goes out this often, counted from the start of each attempt.
    std::chrono::milliseconds pingInterval{20000};
    // A ping that falls due while the connection is still opening: held and sent once it opens (true),
    // or dropped, the next one trying again (false).
    bool pingWhileConnecting = false;
    // From the clean-up of an ended attempt to the start of the next.
    std::chrono::milliseconds reconnectDelay{2000};
    // The largest frame the peer may send and the time limit of each opening handshake; a larger frame
    // or a handshake over the limit ends the attempt.
    network::WebSocketOptions socket;
    // After this many attempts in a row that ended without a single frame the session is checked; 0
    // never checks it.
    int failuresBeforeSessionCheck = 0;
    // A "connect" line (the address without its query, and the attempt's number) for every attempt,
    // or for the first one only.
    bool logEveryAttempt = false;
    // Handed to the sink each time a connection opens again after an earlier one: what was sent while
    // the socket was away reaches nobody, so its consumers catch up with a read. None for a service that
    // says so itself (the IM service's "connected").
    std::optional<QJsonObject> reopenedEvent;
};

// Keeps one event socket connected to `url` until disposed: every text frame holding a JSON object is
// one event for the sink; other JSON values are skipped, and so are text that is not JSON (a "pong")
// and binary frames, the connection kept. After any close or failure the next attempt starts
// `reconnectDelay` after the clean-up, without end. At most one connection and one ping timer at a
// time; nothing is sent but the ping, and no failure reaches the sink.
class EventSocketLoop : public QObject
{
    Q_OBJECT
public:
    using EventSink = std::function<void(QJsonObject event)>;
    // Asks whether the session still stands (a refused one ends it elsewhere); its outcome is not awaited.
    using SessionCheck = std::function<void()>;

    EventSocketLoop(QUrl url, EventSocketSettings settings, EventSink sink, SessionCheck sessionCheck = {});
    ~EventSocketLoop() override;

    void start();
    // Ends the loop at once: the connection closes and the ping stops now, no event is delivered after
    // this call and no attempt follows. The loop deletes itself from the event loop.
    void dispose();
    bool isDisposed() const { return m_disposed; }

private:
    void connectOnce();
    void onOpened();
    void onText(const QString &text);
    void onEnded();
    void ping();
    void dropConnection();
    void finish();

    QUrl m_url;
    EventSocketSettings m_settings;
    EventSink m_sink;
    SessionCheck m_sessionCheck;
    bool m_disposed = false;
    bool m_pingHeld = false;
    bool m_framesThisAttempt = false;
    int m_failuresInRow = 0;
    quint64 m_attempt = 0;
    int m_opens = 0;
    std::unique_ptr<network::WebSocketConnection> m_connection;
    std::unique_ptr<async::Timer> m_pingTimer;
    std::unique_ptr<async::Timer> m_reconnectTimer;
};

} // namespace velmora::realtime
