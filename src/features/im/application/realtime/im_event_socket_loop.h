#pragma once

#include <QJsonObject>
#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>

namespace velmora::async {
class Timer;
}
namespace velmora::network {
class WebSocketConnection;
}

namespace velmora::im {

// Keeps one event socket connected to `url` until disposed: every text frame holding a JSON object is
// one event; a "ping" goes out every 20 s from the start of each attempt (held while the connection
// opens); after any close or failure the next attempt starts 2 s after the clean-up. An attempt whose
// handshake has not finished after 30 s (past the first ping, which waits for it), or whose peer sends
// a frame larger than any event, is such a failure. Nothing is sent but the ping, and no failure
// reaches the listener.
class ImEventSocketLoop : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPingInterval{20000};
    static constexpr std::chrono::milliseconds kReconnectDelay{2000};
    static constexpr std::chrono::milliseconds kHandshakeTimeout{30000};
    // The largest event carries one message, and a message is never larger than a page of messages
    // may be on the wire (the HTTP client's response limit).
    static constexpr qint64 kMaxEventBytes = 4 * 1024 * 1024;
    // After this many attempts in a row that ended without a single frame, the session is checked.
    static constexpr int kFailuresBeforeSessionCheck = 3;

    using EventSink = std::function<void(QJsonObject event)>;
    // Asks the REST side whether the session still stands (a refused one ends it there); its outcome is
    // not awaited.
    using SessionCheck = std::function<void()>;

    ImEventSocketLoop(QUrl url, EventSink sink, SessionCheck sessionCheck);
    ~ImEventSocketLoop() override;

    void start();
    // Ends the loop: the connection closes at once, no event is delivered after this call and no
    // attempt follows. The loop deletes itself once its connection has ended.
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
    EventSink m_sink;
    SessionCheck m_sessionCheck;
    bool m_disposed = false;
    bool m_pingHeld = false;
    bool m_framesThisAttempt = false;
    int m_failuresInRow = 0;
    quint64 m_attempt = 0;
    std::unique_ptr<network::WebSocketConnection> m_connection;
    std::unique_ptr<async::Timer> m_pingTimer;
    std::unique_ptr<async::Timer> m_reconnectTimer;
};

} // namespace velmora::im
