#include "core/network/api_client.h"

#include "core/env/app_env.h"
#include "core/log/log.h"
#include "core/network/auth_header_interceptor.h"
#include "core/network/network_proxy.h"
#include "core/storage/storage_providers.h"

namespace velmora::network {
namespace {

// Runs the handler that the auth layer has set, as it is at the moment of the call.
QCoro::Task<> runSessionInvalidatedHandler(state::Ref ref, std::optional<QString> message)
{
    SessionInvalidatedCallback handler;
    try {
        handler = ref.read(sessionInvalidatedHandlerProvider);
    } catch (const state::ProviderDisposedError &) {
        co_return; // the container is gone: nobody is signed in any more
    }
    if (handler) {
        QCoro::Task<> handled = handler(std::move(message));
        co_await std::move(handled);
    }
    if (!handler)
        log::write(u"network", u"session_invalidated_unhandled");
}

} // namespace

HttpClientOptions defaultHttpClientOptions()
{
    HttpClientOptions options;
    options.baseUrl = env::apiBaseUrl();
    return options;
}

std::shared_ptr<ApiClient> ApiClient::create(HttpClientOptions options,
                                             QList<std::shared_ptr<HttpInterceptor>> interceptors)
{
    return std::shared_ptr<ApiClient>(new ApiClient(HttpClient::create(std::move(options), std::move(interceptors))));
}

const state::Provider<std::shared_ptr<ApiClient>> apiClientProvider([](state::Ref ref) {
    ref.watch(networkProxyReloadProvider);
    const HttpClientOptions options = ref.watch(httpClientOptionsProvider);
    const storage::TokenStorage tokens = ref.read(storage::tokenStorageProvider);
    const QUrl baseUrl(options.baseUrl);
    QList<std::shared_ptr<HttpInterceptor>> interceptors{
        std::make_shared<AuthHeaderInterceptor>(baseUrl, tokens),
        std::make_shared<SessionInvalidatedInterceptor>(
            baseUrl, tokens,
            [ref](std::optional<QString> message) { return runSessionInvalidatedHandler(ref, std::move(message)); }),
    };
    return ApiClient::create(options, std::move(interceptors));
});

} // namespace velmora::network
