#pragma once

#include <QJsonObject>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

namespace velmora::async {
class Timer;
}
namespace velmora::network {
class WebSocketConnection;
}

namespace velmora::meeting {

// Keeps one room event socket connected to `url` until disposed. Every text frame holding a JSON object
// is one event; other JSON values, text that is not JSON (a "pong") and binary frames are skipped and
// the connection kept. A "ping" goes out every 25 s from the start of each attempt (dropped while the
// connection is not open). After a close or a failure the next attempt starts 2 s later, without end.
// At most one connection and one ping timer at a time; nothing reaches the sink but events.
class MeetingRoomEventSocketLoop : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPingInterval{25000};
    static constexpr std::chrono::milliseconds kReconnectDelay{2000};

    using EventSink = std::function<void(QJsonObject event)>;

    MeetingRoomEventSocketLoop(QUrl url, EventSink sink);
    ~MeetingRoomEventSocketLoop() override;

    void start();
    // Ends the loop at once: the connection closes and the ping stops now (not at the next frame), no
    // event is delivered after this call and no attempt follows. The loop deletes itself.
    void dispose();
    bool isDisposed() const { return m_disposed; }

private:
    void connectOnce();
    void onText(const QString &text);
    void onEnded();
    void ping();
    void dropConnection();
    void finish();

    QUrl m_url;
    EventSink m_sink;
    bool m_disposed = false;
    quint64 m_attempt = 0;
    std::unique_ptr<network::WebSocketConnection> m_connection;
    std::unique_ptr<async::Timer> m_pingTimer;
    std::unique_ptr<async::Timer> m_reconnectTimer;
};

} // namespace velmora::meeting
