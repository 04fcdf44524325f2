#pragma once

// The boundary between the module and its network library (data/app_network.so): everything that needs
// Qt Network lives behind it, so that loading the module maps neither Qt Network nor the Kerberos and
// proxy libraries it brings. Only header-only types cross it, and neither side calls into the other's
// code except through these interfaces.

#include "core/network/http_request.h"
#include "core/network/http_request_error.h"
#include "core/network/web_socket_connection.h"

#include <QByteArray>
#include <QtGlobal>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <variant>

namespace velmora::network {

// One request as it goes on the wire: headers complete, no redirect followed.
struct WireRequest
{
    QByteArray method;
    QUrl url;
    HttpHeaders headers;
    HttpBody body;
    // When set, the body of a 2xx response goes here as it arrives instead of into WireResponse::body.
    BodySink bodySink;
};

// The response to one WireRequest, whatever its status.
struct WireResponse
{
    int status = 0;
    QByteArray reason;
    HttpHeaders headers;
    QUrl url;
    QByteArray body;
    QByteArray contentType;
};

// Why an exchange got no response: the connection failed, was refused or was aborted.
struct WireFailure
{
    HttpErrorType type = HttpErrorType::unknown;
    QString message;
};

// One request and its response under way. GUI thread only.
class HttpExchange
{
public:
    // Called as the exchange goes on; none of them is called from inside start() or abort().
    struct Callbacks
    {
        std::function<void()> requestSent;  // the whole request is on the wire
        std::function<void()> bodySending;  // the first bytes of the body went out
        std::function<void()> receiving;    // response headers or body bytes arrived
        // The result is ready; the exchange, and the transport with it, may be deleted inside it.
        std::function<void()> finished;
    };

    virtual ~HttpExchange() = default;

    virtual bool isFinished() const = 0;
    // The response body bytes received so far (after any content decoding), and the length its headers
    // declare: -1 when they declare none or have not arrived.
    virtual qint64 bodyBytesReceived() const = 0;
    virtual qint64 declaredBodyLength() const = 0;
    // Ends the exchange as soon as the event loop runs; finished follows with a WireFailure.
    virtual void abort() = 0;
    // Once finished: the response, or why there is none. A response cut off or aborted before its end is
    // a failure, whatever its status.
    virtual std::variant<WireResponse, WireFailure> result() const = 0;
};

class HttpTransport
{
public:
    virtual ~HttpTransport() = default;

    // Sends the request. A failure before anything is sent (an upload file that cannot be read) comes back
    // at once instead of an exchange.
    virtual std::variant<std::unique_ptr<HttpExchange>, WireFailure> start(const WireRequest &request,
                                                                            HttpExchange::Callbacks callbacks) = 0;
};

class HttpBackend
{
public:
    virtual ~HttpBackend() = default;

    virtual std::unique_ptr<HttpTransport> createTransport() = 0;
    // Opens a WebSocket to `url` (no sub-protocol, no extra headers) that takes at most what `limits`
    // allow; the callbacks tell how it goes. The module opens its WebSockets through
    // network::openWebSocket (core/network/web_socket_opener.h), which adds the handshake time limit.
    virtual std::unique_ptr<WebSocketConnection> openWebSocket(const QUrl &url, const WebSocketLimits &limits,
                                                               WebSocketConnection::Callbacks callbacks) = 0;
    // Makes findProxy the process-wide proxy rule: every connection that Qt opens without a proxy of its
    // own asks it, and it answers "PROXY host:port" or "DIRECT".
    virtual void installProxyRule(std::function<QString(const QUrl &)> findProxy) = 0;
};

// The symbol the network library exports: its backend, alive for the rest of the process.
inline constexpr const char *kHttpBackendSymbol = "velmora_http_backend";
using HttpBackendFunction = HttpBackend *(*)();

} // namespace velmora::network

// The network library's entry (kHttpBackendSymbol); programs that link velmora_network_backend call it.
extern "C" Q_DECL_EXPORT velmora::network::HttpBackend *velmora_http_backend();
