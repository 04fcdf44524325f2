#include "features/meeting/application/meeting_room_event_socket_loop.h"

#include "features/meeting/application/meeting_room_realtime_url.h"

#include "core/async/time_source.h"
#include "core/log/log.h"
#include "core/network/web_socket_opener.h"

#include <QJsonDocument>
#include <QPointer>
#include <QTimer>

namespace velmora::meeting {

MeetingRoomEventSocketLoop::MeetingRoomEventSocketLoop(QUrl url, EventSink sink)
    : m_url(std::move(url))
    , m_sink(std::move(sink))
{
}

MeetingRoomEventSocketLoop::~MeetingRoomEventSocketLoop() = default;

void MeetingRoomEventSocketLoop::start()
{
    connectOnce();
}

void MeetingRoomEventSocketLoop::connectOnce()
{
    if (m_disposed) {
        finish();
        return;
    }
    m_pingTimer = async::timeSource().createTimer();
    connect(m_pingTimer.get(), &async::Timer::timeout, this, &MeetingRoomEventSocketLoop::ping);
    m_pingTimer->start(kPingInterval);

    // Callbacks of a connection that is no longer the current one are ignored.
    const quint64 attempt = ++m_attempt;
    QPointer<MeetingRoomEventSocketLoop> self(this);
    const auto current = [self, attempt] { return self && self->m_attempt == attempt && self->m_connection; };
    network::WebSocketConnection::Callbacks callbacks;
    callbacks.opened = [] {};
    callbacks.textReceived = [self, current](const QString &text) {
        if (current())
            self->onText(text);
    };
    callbacks.binaryReceived = [] {}; // binary frames carry no events
    callbacks.ended = [self, current] {
        if (current())
            self->onEnded();
    };
    log::write(u"meeting_realtime", u"connect", {{"url", meetingRoomRealtimeUrlForLog(m_url)}, {"attempt", attempt}});
    // The default limits: room events are small, and a handshake that never finishes ends the attempt.
    m_connection = network::openWebSocket(m_url, network::WebSocketOptions(), std::move(callbacks));
    if (!m_connection)
        onEnded(); // without the network library
}

void MeetingRoomEventSocketLoop::ping()
{
    // A connection that is not open yet drops it; the next tick tries again.
    if (m_connection)
        m_connection->sendText(QStringLiteral("ping"));
}

void MeetingRoomEventSocketLoop::onText(const QString &text)
{
    if (m_disposed)
        return;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        // A stray word ("pong") is not worth a reconnect and the events lost in its gap.
        log::write(u"meeting_realtime", u"frame_skipped", {{"reason", "not_json"}, {"length", text.size()}});
        return;
    }
    if (document.isObject())
        m_sink(document.object());
}

void MeetingRoomEventSocketLoop::onEnded()
{
    // The ping stops before the connection goes and before another one opens.
    m_pingTimer.reset();
    dropConnection();
    if (m_disposed) {
        finish();
        return;
    }
    m_reconnectTimer = async::timeSource().createTimer();
    m_reconnectTimer->setSingleShot(true);
    connect(m_reconnectTimer.get(), &async::Timer::timeout, this, [this] {
        m_reconnectTimer.reset();
        connectOnce();
    });
    m_reconnectTimer->start(kReconnectDelay);
}

void MeetingRoomEventSocketLoop::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    finish();
}

void MeetingRoomEventSocketLoop::dropConnection()
{
    // Deleted from the event loop: this may run inside one of the connection's own callbacks.
    if (!m_connection)
        return;
    std::shared_ptr<network::WebSocketConnection> ended(m_connection.release());
    ended->close();
    QTimer::singleShot(0, [ended] {});
}

void MeetingRoomEventSocketLoop::finish()
{
    m_pingTimer.reset();
    dropConnection();
    m_reconnectTimer.reset();
    deleteLater();
}

} // namespace velmora::meeting
