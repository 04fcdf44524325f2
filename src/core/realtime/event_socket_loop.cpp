#include "core/realtime/event_socket_loop.h"

#include "core/async/time_source.h"
#include "core/log/log.h"
#include "core/realtime/event_socket_url.h"

#include <QJsonDocument>
#include <QPointer>
#include <QTimer>

namespace velmora::realtime {

EventSocketLoop::EventSocketLoop(QUrl url, EventSocketSettings settings, EventSink sink, SessionCheck sessionCheck)
    : m_url(std::move(url))
    , m_settings(std::move(settings))
    , m_sink(std::move(sink))
    , m_sessionCheck(std::move(sessionCheck))
{
}

EventSocketLoop::~EventSocketLoop() = default;

void EventSocketLoop::start()
{
    connectOnce();
}

void EventSocketLoop::connectOnce()
{
    if (m_disposed) {
        finish();
        return;
    }
    m_pingHeld = false;
    m_framesThisAttempt = false;

    // The first ping is due one interval after the attempt starts, whether or not it has opened by then.
    m_pingTimer = async::timeSource().createTimer();
    connect(m_pingTimer.get(), &async::Timer::timeout, this, &EventSocketLoop::ping);
    m_pingTimer->start(m_settings.pingInterval);

    // Callbacks of a connection that is no longer the current one are ignored.
    const quint64 attempt = ++m_attempt;
    QPointer<EventSocketLoop> self(this);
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
    if (attempt == 1 || m_settings.logEveryAttempt)
        log::write(m_settings.logArea, u"connect", {{"url", eventSocketUrlForLog(m_url)}, {"attempt", attempt}});
    m_connection = network::openWebSocket(m_url, m_settings.socket, std::move(callbacks));
    if (!m_connection)
        onEnded(); // without the network library
}

void EventSocketLoop::onOpened()
{
    if (m_opens++ > 0 && m_settings.reopenedEvent)
        m_sink(*m_settings.reopenedEvent);
    if (m_pingHeld && m_connection) {
        m_pingHeld = false;
        m_connection->sendText(QStringLiteral("ping"));
    }
}

void EventSocketLoop::ping()
{
    if (!m_connection)
        return;
    if (m_connection->isOpening()) {
        m_pingHeld = m_settings.pingWhileConnecting; // else dropped: the next tick tries again
        return;
    }
    m_connection->sendText(QStringLiteral("ping")); // a closed connection drops it
}

void EventSocketLoop::onText(const QString &text)
{
    if (m_disposed)
        return;
    m_framesThisAttempt = true;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        // A stray word on the wire ("pong") is not worth a reconnect and the events lost in its gap.
        log::write(m_settings.logArea, u"frame_skipped", {{"reason", "not_json"}, {"length", text.size()}});
        return;
    }
    if (document.isObject())
        m_sink(document.object());
}

void EventSocketLoop::onEnded()
{
    // The ping stops before the connection goes and before another one opens.
    m_pingTimer.reset();
    dropConnection();
    if (m_disposed) {
        finish();
        return;
    }
    if (m_framesThisAttempt) {
        m_failuresInRow = 0;
    } else if (m_settings.failuresBeforeSessionCheck > 0
               && ++m_failuresInRow % m_settings.failuresBeforeSessionCheck == 0) {
        log::write(m_settings.logArea, u"session_check",
                   {{"url", eventSocketUrlForLog(m_url)}, {"failures", m_failuresInRow}});
        if (m_sessionCheck)
            m_sessionCheck();
    }
    m_reconnectTimer = async::timeSource().createTimer();
    m_reconnectTimer->setSingleShot(true);
    connect(m_reconnectTimer.get(), &async::Timer::timeout, this, [this] {
        m_reconnectTimer.reset();
        connectOnce();
    });
    m_reconnectTimer->start(m_settings.reconnectDelay);
}

void EventSocketLoop::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    finish();
}

void EventSocketLoop::dropConnection()
{
    // Deleted from the event loop: this may run inside one of the connection's own callbacks.
    if (!m_connection)
        return;
    std::shared_ptr<network::WebSocketConnection> ended(m_connection.release());
    ended->close();
    QTimer::singleShot(0, [ended] {});
}

void EventSocketLoop::finish()
{
    m_pingTimer.reset();
    dropConnection();
    m_reconnectTimer.reset();
    deleteLater();
}

} // namespace velmora::realtime
