#include "core/network/api_client.h"

#include "core/env/app_env.h"
#include "core/log/log.h"
#include "core/network/auth_header_interceptor.h"
#include "core/network/cancel_token.h"
#include "core/network/client_lifetime_interceptor.h"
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

// Cancelled as the container ends. Nothing depends on it, so a client rebuilt after a proxy change keeps
// the same one and its requests under way go on. Cancelling resumes no caller at once (an exchange reports
// its abort on a later turn, and a request between two steps finds the token cancelled at the next), so
// the callers run after the container's end, never half-way through it.
const state::Provider<std::shared_ptr<CancelToken>> containerLifetimeProvider([](state::Ref ref) {
    auto lifetime = CancelToken::create();
    ref.onDispose([lifetime] { lifetime->cancel(QStringLiteral("The client has ended")); });
    return lifetime;
});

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
        std::make_shared<ClientLifetimeInterceptor>(ref.read(containerLifetimeProvider)),
        std::make_shared<AuthHeaderInterceptor>(baseUrl, tokens),
        std::make_shared<SessionInvalidatedInterceptor>(
            baseUrl, tokens,
            [ref](std::optional<QString> message) { return runSessionInvalidatedHandler(ref, std::move(message)); }),
    };
    return ApiClient::create(options, std::move(interceptors));
});

const state::Provider<HttpClientOptions> httpClientOptionsProvider([](state::Ref) {
    return defaultHttpClientOptions();
});

const state::StateProvider<SessionInvalidatedCallback> sessionInvalidatedHandlerProvider(
    [](state::Ref) { return SessionInvalidatedCallback(); });

const state::Provider<std::shared_ptr<HttpClient>> httpClientProvider([](state::Ref ref) {
    return ref.watch(apiClientProvider)->http();
});

} // namespace velmora::network
