#include "features/im/application/realtime/im_event_socket_loop.h"

#include "features/im/application/realtime/im_realtime_url.h"

#include "core/async/time_source.h"
#include "core/log/log.h"
#include "core/network/web_socket_opener.h"

#include <QJsonDocument>
#include <QPointer>
#include <QTimer>

namespace velmora::im {

ImEventSocketLoop::ImEventSocketLoop(QUrl url, EventSink sink, SessionCheck sessionCheck)
    : m_url(std::move(url))
    , m_sink(std::move(sink))
    , m_sessionCheck(std::move(sessionCheck))
{
}

ImEventSocketLoop::~ImEventSocketLoop() = default;

void ImEventSocketLoop::start()
{
    connectOnce();
}

void ImEventSocketLoop::connectOnce()
{
    if (m_disposed) {
        finish();
        return;
    }
    m_pingHeld = false;
    m_framesThisAttempt = false;

    // The first ping is due 20 s after the attempt starts, whether or not it has opened by then.
    m_pingTimer = async::timeSource().createTimer();
    connect(m_pingTimer.get(), &async::Timer::timeout, this, &ImEventSocketLoop::ping);
    m_pingTimer->start(kPingInterval);

    // Callbacks of a connection that is no longer the current one are ignored.
    const quint64 attempt = ++m_attempt;
    QPointer<ImEventSocketLoop> self(this);
    const auto current = [self, attempt] { return self && self->m_attempt == attempt && self->m_connection; };
    network::WebSocketConnection::Callbacks callbacks;
    callbacks.opened = [self, current] {
        if (current())
            self->onOpened();
    };
    callbacks.textReceived = [self, current](const QString &text) {
        if (current())
            self->onText(text);
    };
    callbacks.binaryReceived = [] {}; // binary frames carry no events
    callbacks.ended = [self, current] {
        if (current())
            self->onEnded();
    };
    network::WebSocketOptions options;
    options.limits.maxIncomingMessageBytes = kMaxEventBytes;
    options.handshakeTimeout = kHandshakeTimeout;
    m_connection = network::openWebSocket(m_url, options, std::move(callbacks));
    if (!m_connection)
        onEnded(); // without the network library
}

void ImEventSocketLoop::onOpened()
{
    if (m_pingHeld && m_connection) {
        m_pingHeld = false;
        m_connection->sendText(QStringLiteral("ping"));
    }
}

void ImEventSocketLoop::ping()
{
    if (!m_connection)
        return;
    if (m_connection->isOpening())
        m_pingHeld = true; // goes out once the connection opens
    else
        m_connection->sendText(QStringLiteral("ping")); // a closed connection drops it
}

void ImEventSocketLoop::onText(const QString &text)
{
    if (m_disposed)
        return;
    m_framesThisAttempt = true;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        // A stray word on the wire is not worth a reconnect: skip it and keep the connection.
        log::write(u"im_realtime", u"frame_skipped", {{"reason", "not_json"}, {"length", text.size()}});
        return;
    }
    if (!document.isObject())
        return;
    m_sink(document.object());
}

void ImEventSocketLoop::onEnded()
{
    // Clean up this attempt.
    m_pingTimer.reset();
    dropConnection();
    if (m_disposed) {
        finish();
        return;
    }
    if (m_framesThisAttempt) {
        m_failuresInRow = 0;
    } else if (++m_failuresInRow % kFailuresBeforeSessionCheck == 0) {
        log::write(u"im_realtime", u"session_check", {{"url", imRealtimeUrlForLog(m_url)}, {"failures", m_failuresInRow}});
        if (m_sessionCheck)
            m_sessionCheck();
    }
    m_reconnectTimer = async::timeSource().createTimer();
    m_reconnectTimer->setSingleShot(true);
    connect(m_reconnectTimer.get(), &async::Timer::timeout, this, [this] {
        m_reconnectTimer.reset();
        connectOnce();
    });
    m_reconnectTimer->start(kReconnectDelay);
}

void ImEventSocketLoop::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    dropConnection();
    finish();
}

void ImEventSocketLoop::dropConnection()
{
    // Deleted from the event loop: this may run inside one of the connection's own callbacks.
    if (!m_connection)
        return;
    std::shared_ptr<network::WebSocketConnection> ended(m_connection.release());
    ended->close();
    QTimer::singleShot(0, [ended] {});
}

void ImEventSocketLoop::finish()
{
    dropConnection();
    m_pingTimer.reset();
    m_reconnectTimer.reset();
    deleteLater();
}

} // namespace velmora::im
