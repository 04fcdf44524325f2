// The entry of the module's network library (data/app_network.so).

#include "core/network/http_backend.h"
#include "core/network/qt_network/qt_http_transport.h"
#include "core/network/qt_network/qt_web_socket_connection.h"
#include "core/network/qt_network/velx_http_overrides.h"

#include <QtGlobal>

namespace velmora::network {
namespace {

// Gives callers that know only HttpBackend the Qt implementations. It has no data members, so a
// single instance can serve every caller.
class QtNetworkBackend : public HttpBackend
{
public:
    // Each call makes a separate transport with its own QNetworkAccessManager, owned by the
    // caller.
    std::unique_ptr<HttpTransport> createTransport() override { return std::make_unique<QtHttpTransport>(); }
    std::unique_ptr<WebSocketConnection> openWebSocket(const QUrl &url, const WebSocketLimits &limits,
                                                       WebSocketConnection::Callbacks callbacks) override
    {
        return std::make_unique<QtWebSocketConnection>(url, limits, std::move(callbacks));
    }
    void installProxyRule(std::function<QString(const QUrl &)> findProxy) override
    {
        VelxHttpOverrides::install(std::move(findProxy));
    }
};

} // namespace
} // namespace velmora::network

velmora::network::HttpBackend *velmora_http_backend()
{
    // Built on the first call and kept until static destruction; callers share it and must not
    // delete it.
    static velmora::network::QtNetworkBackend backend;
    return &backend;
}
