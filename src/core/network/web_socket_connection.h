#pragma once

// One WebSocket client connection of the network library (header-only: it crosses the library's
// boundary, see http_backend.h).

#include <QString>
#include <QtGlobal>

#include <functional>

namespace velmora::network {

// What a connection takes from its peer. A frame or a message (frames joined) larger than the limit
// closes the connection (close code 1009) as soon as its length is announced, before its payload is
// read: a peer cannot make the client buffer more than this.
struct WebSocketLimits
{
    qint64 maxIncomingMessageBytes = 1024 * 1024;
};

// GUI thread only. The connection goes through the process-wide proxy rule like every HTTP request.
class WebSocketConnection
{
public:
    // None of them is called from inside the call that opened the connection or from close().
    struct Callbacks
    {
        std::function<void()> opened;
        std::function<void(const QString &text)> textReceived;
        std::function<void()> binaryReceived;
        // The connection has ended: closed by either side, failed, or never opened. Nothing is called
        // after it; the connection may be deleted inside it.
        std::function<void()> ended;
    };

    virtual ~WebSocketConnection() = default;

    virtual bool isOpen() const = 0;
    virtual bool isOpening() const = 0;
    // Sends one text frame; false when the connection is not open.
    virtual bool sendText(const QString &text) = 0;
    // Starts closing; `ended` follows (unless it already came).
    virtual void close() = 0;
    // Drops the connection at once, without a closing handshake; `ended` follows from the event loop
    // (unless it already came).
    virtual void abort() = 0;
};

} // namespace velmora::network
