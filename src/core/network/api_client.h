#pragma once

#include "core/network/http_client.h"
#include "core/network/session_invalidated_interceptor.h"
#include "core/state/providers.h"

#include <QList>

#include <memory>

namespace velmora::network {

// The standard settings of the shared client: the build's base URL, connect time-out 15 s, receive
// time-out 30 s, JSON accepted. Tests override the provider to reach the local test service.
HttpClientOptions defaultHttpClientOptions();
extern const state::Provider<HttpClientOptions> httpClientOptionsProvider;

// What the shared client does when the service revokes the session (the auth layer's kick). It is read
// at the moment of each revoked request, so the auth layer sets it once at start-up:
//     container.set(network::sessionInvalidatedHandlerProvider, [..](std::optional<QString> message) { ... });
// Unset, a revoked session is only logged.
extern const state::StateProvider<SessionInvalidatedCallback> sessionInvalidatedHandlerProvider;

// Holder of one configured HTTP client.
class ApiClient
{
public:
    // A client with `options`; `interceptors` run in the given order.
    static std::shared_ptr<ApiClient> create(HttpClientOptions options,
                                             QList<std::shared_ptr<HttpInterceptor>> interceptors);

    const std::shared_ptr<HttpClient> &http() const { return m_http; }

private:
    explicit ApiClient(std::shared_ptr<HttpClient> http)
        : m_http(std::move(http))
    {
    }

    std::shared_ptr<HttpClient> m_http;
};

// The shared client: rebuilt when the proxy reload counter (or the options) change; requests under way
// finish on the client they started on. Its interceptors: the container's lifetime (requests still under
// way when the container ends are cancelled), the bearer header, then the session check.
extern const state::Provider<std::shared_ptr<ApiClient>> apiClientProvider;

// The HTTP client of apiClientProvider; repositories watch it and follow every rebuild.
extern const state::Provider<std::shared_ptr<HttpClient>> httpClientProvider;

} // namespace velmora::network
