/*
 * Opens a WebSocket through the network backend and wraps it so that a handshake timer runs until
 * it opens, ends or is closed. Events pass from the inner connection through the wrapper's lambdas
 * to the caller's callbacks, and calls pass the other way. On timeout the wrapper only aborts the
 * inner connection; the caller hears of it through the usual `ended`.
 */
#include "core/network/web_socket_opener.h"

#include "core/async/time_source.h"
#include "core/log/log.h"
#include "core/network/http_backend.h"
#include "core/network/http_backend_library.h"

#include <QObject>

namespace velmora::network {
namespace {

// The library's connection with the handshake's time limit around it.
class HandshakeLimitedConnection : public WebSocketConnection
{
public:
    HandshakeLimitedConnection(const QUrl &url, const WebSocketOptions &options, Callbacks callbacks,
                               HttpBackend &backend)
        : m_callbacks(std::move(callbacks))
        , m_handshakeTimer(async::timeSource().createTimer())
    {
        m_handshakeTimer->setSingleShot(true);
        // The timer is its own context object, so destroying it also drops this handler and its
        // captured `this`.
        QObject::connect(m_handshakeTimer.get(), &async::Timer::timeout, m_handshakeTimer.get(), [this, url] {
            log::write(u"network", u"websocket_handshake_timeout", {{"host", url.host()}});
            m_inner->abort();
        });
        Callbacks inner;
        inner.opened = [this] {
            // Without this stop, a working connection would be aborted once the limit, 30 seconds
            // by default, ran out.
            m_handshakeTimer->stop();
            if (m_callbacks.opened)
                m_callbacks.opened();
        };
        inner.textReceived = [this](const QString &text) {
            if (m_callbacks.textReceived)
                m_callbacks.textReceived(text);
        };
        inner.binaryReceived = [this] {
            if (m_callbacks.binaryReceived)
                m_callbacks.binaryReceived();
        };
        inner.ended = [this] {
            // The timer must be stopped first, because the callback may destroy it along with this
            // object.
            m_handshakeTimer->stop();
            if (m_callbacks.ended)
                m_callbacks.ended(); // may delete this: nothing follows
        };
        m_inner = backend.openWebSocket(url, options.limits, std::move(inner));
        // Started only after m_inner is set, since the timeout handler dereferences it.
        m_handshakeTimer->start(options.handshakeTimeout);
    }

    bool isOpen() const override { return m_inner->isOpen(); }
    bool isOpening() const override { return m_inner->isOpening(); }
    bool sendText(const QString &text) override { return m_inner->sendText(text); }
    void close() override
    {
        m_handshakeTimer->stop();
        if (m_inner->isOpening())
            m_inner->abort(); // a closing handshake needs an open connection
        else
            m_inner->close();
    }
    void abort() override
    {
        m_handshakeTimer->stop();
        m_inner->abort();
    }

private:
    Callbacks m_callbacks;
    std::unique_ptr<async::Timer> m_handshakeTimer;
    // Members are destroyed in reverse order, so the connection goes while the timer and callbacks
    // still exist.
    std::unique_ptr<WebSocketConnection> m_inner; // last: its callbacks use the members above
};

} // namespace

std::unique_ptr<WebSocketConnection> openWebSocket(const QUrl &url, const WebSocketOptions &options,
                                                   WebSocketConnection::Callbacks callbacks)
{
    // Without a backend no callback is ever called, so callers must check for nullptr.
    HttpBackend *backend = httpBackend();
    if (!backend)
        return nullptr;
    return std::make_unique<HandshakeLimitedConnection>(url, options, std::move(callbacks), *backend);
}

} // namespace velmora::network
