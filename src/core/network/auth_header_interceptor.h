#pragma once

#include "core/network/http_interceptor.h"
#include "core/storage/token_storage.h"

#include <QUrl>

namespace velmora::network {

// Adds "Authorization: Bearer <access token>" to every request to the service that is not anonymous.
// The token goes only to the service's own origin (scheme, host and port of the base URL), never to
// another host, port or scheme; the client drops it on a redirect to another origin. The token is read
// from secure storage for every request; a failing read rejects the request.
class AuthHeaderInterceptor : public HttpInterceptor
{
public:
    AuthHeaderInterceptor(QUrl baseUrl, storage::TokenStorage tokens);

    QCoro::Task<> onRequest(HttpRequest &request) override;

private:
    QUrl m_baseUrl;
    storage::TokenStorage m_tokens;
};

} // namespace velmora::network
