/*
 * Builds HttpRequest values and sends them when the reply's content does not matter.
 * jsonBodyRequest starts from bareRequest and adds the body, so it carries no query.
 */
#include "core/network/service_request.h"

namespace velmora::network {

HttpRequest bareRequest(QByteArray method, QString path, QUrlQuery query)
{
    HttpRequest request;
    request.method = std::move(method);
    request.pathOrUrl = std::move(path);
    request.query = std::move(query);
    return request;
}

HttpRequest jsonBodyRequest(QByteArray method, QString path, const json::OrderedJsonObject &body)
{
    HttpRequest request = bareRequest(std::move(method), std::move(path));
    request.body = JsonBody{body.toJson()};
    return request;
}

QCoro::Task<> sendForSuccess(std::shared_ptr<HttpClient> client, HttpRequest request)
{
    // A named task: GCC 12 mishandles temporaries inside co_await expressions.
    auto sending = client->send(std::move(request));
    // The result is discarded, but an exception from the send still reaches whoever awaits this
    // task.
    co_await std::move(sending);
}

} // namespace velmora::network
