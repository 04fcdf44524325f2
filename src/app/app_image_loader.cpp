/*
 * Fetches picture bytes for the design system's image views through the HTTP client that the state
 * container provides. Installing shares one loader between the design system and the caller;
 * uninstalling detaches it first, so a holder that fetches later gets an exception instead of a
 * read through a container that may be gone.
 */
#include "app/app_image_loader.h"

#include "core/network/api_client.h"
#include "core/network/http_client.h"
#include "core/state/provider_container.h"

#include <stdexcept>

namespace velmora::app {

AppImageLoader::AppImageLoader(state::ProviderContainer &container)
    : m_container(&container)
{
}

void AppImageLoader::detach()
{
    m_container = nullptr;
}

QCoro::Task<QByteArray> AppImageLoader::fetch(QUrl url, qint64 maxBytes)
{
    return fetchCancellable(std::move(url), maxBytes, nullptr);
}

QCoro::Task<QByteArray> AppImageLoader::fetchCancellable(QUrl url, qint64 maxBytes,
                                                         std::shared_ptr<network::CancelToken> cancel)
{
    // Thrown inside the coroutine, so the caller meets it on awaiting the task.
    if (!m_container)
        throw std::runtime_error("the client is closing");
    if (!design::isAllowedImageUrl(url))
        throw std::invalid_argument("not an http or https image URL");
    // Read at each fetch: the shared client is rebuilt when the proxy changes.
    const std::shared_ptr<network::HttpClient> client = m_container->read(network::httpClientProvider);
    network::HttpRequest request;
    request.pathOrUrl = url.toString(QUrl::FullyEncoded);
    request.responseType = network::ResponseType::bytes;
    request.maxResponseBytes = maxBytes;
    request.headers = {{"Accept", "image/*"}};
    request.cancelToken = std::move(cancel);
    // The local shared pointer keeps this client alive across the await, even if the provider has
    // built another meanwhile.
    auto fetching = client->send(std::move(request));
    network::HttpResponse response = co_await fetching;
    QByteArray body = std::move(response.body);
    co_return body;
}

std::shared_ptr<AppImageLoader> installAppImageLoader(state::ProviderContainer &container)
{
    auto loader = std::make_shared<AppImageLoader>(container);
    design::setDefaultImageLoader(loader);
    return loader;
}

void uninstallAppImageLoader(const std::shared_ptr<AppImageLoader> &loader)
{
    if (!loader)
        return;
    loader->detach();
    // A different loader installed since then stays in place.
    if (design::defaultImageLoader() == loader)
        design::setDefaultImageLoader(nullptr);
}

} // namespace velmora::app
