/*
 * Downloads a notification's avatar under tight time and size limits and turns each failure of the
 * request into an empty result, so the caller needs no error handling for a missing picture.
 */
#include "features/im/application/notifications/im_push_small_avatar.h"

#include "core/log/log.h"
#include "core/network/http_client.h"
#include "core/network/http_request_error.h"

namespace velmora::im {

QCoro::Task<std::optional<QByteArray>> imPushDownloadSmallAvatar(QString url)
{
    const QString trimmed = url.trimmed();
    // Checked before a client is created, so an empty address or another scheme costs no request.
    if (!trimmed.startsWith(QLatin1String("http://")) && !trimmed.startsWith(QLatin1String("https://")))
        co_return std::nullopt;
    network::HttpClientOptions options;
    options.connectTimeout = std::chrono::milliseconds(2000);
    options.receiveTimeout = std::chrono::milliseconds(4000);
    options.maxRedirects = 3;
    options.defaultHeaders = {};
    const auto client = network::HttpClient::create(options);
    network::HttpRequest request;
    request.pathOrUrl = trimmed;
    request.responseType = network::ResponseType::bytes;
    request.maxResponseBytes = kImPushSmallAvatarMaxBytes;
    QByteArray body;
    try {
        QCoro::Task<network::HttpResponse> fetching = client->send(std::move(request));
        body = (co_await std::move(fetching)).body;
    } catch (const network::HttpRequestError &error) {
        // A 3xx left after the redirects counts as an answer.
        const auto &response = error.response();
        // Without a response, or with a status such as 404, there is no picture; a 302 goes on
        // with the body it carried.
        if (!response || response->status < 300 || response->status > 399)
            co_return std::nullopt;
        body = response->body;
    } catch (...) {
        co_return std::nullopt;
    }
    // Applies to both ways of getting a body, the normal answer and the leftover redirect.
    if (body.isEmpty() || body.size() > kImPushSmallAvatarMaxBytes)
        co_return std::nullopt;
    co_return body;
}

} // namespace velmora::im
