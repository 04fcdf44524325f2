#pragma once

#include "core/network/http_backend.h"

#include <memory>

class QNetworkAccessManager;

namespace velmora::network {

// The HTTP transport on a QNetworkAccessManager of its own. Redirects are never followed here: the client
// follows them hop by hop, so that no hop carries the bearer token off its origin.
class QtHttpTransport : public HttpTransport
{
public:
    QtHttpTransport();
    ~QtHttpTransport() override;

    std::variant<std::unique_ptr<HttpExchange>, WireFailure> start(const WireRequest &request,
                                                                    HttpExchange::Callbacks callbacks) override;

private:
    std::unique_ptr<QNetworkAccessManager> m_network;
};

} // namespace velmora::network
