/*
 * Registers and unregisters push tokens over HTTP by sending a small JSON body to one path, with
 * the method telling the two apart. Replies are not read, and failures of sending reach the
 * caller.
 */
#include "features/im/application/push/im_push_repository.h"

#include "core/json/ordered_json.h"

namespace velmora::im {
namespace {

const QString kPath = QStringLiteral("/me/devices/push-token");

network::HttpRequest jsonRequest(QByteArray method, QByteArray body, const std::optional<QString> &bearer)
{
    network::HttpRequest request;
    request.method = std::move(method);
    request.pathOrUrl = kPath;
    request.body = network::JsonBody{std::move(body)};
    // An empty bearer counts like none: no header is set here and the client's own handling of the
    // session applies.
    if (bearer && !bearer->isEmpty())
        request.setHeader(QByteArrayLiteral("Authorization"), "Bearer " + bearer->toUtf8());
    return request;
}

} // namespace

QCoro::Task<> ImPushRepository::registerDeviceToken(QString platform, QString pushToken, QString pushProvider,
                                                    std::optional<QString> bearer)
{
    json::OrderedJsonObject body;
    body.insert(QStringLiteral("platform"), platform);
    body.insert(QStringLiteral("push_token"), pushToken);
    body.insert(QStringLiteral("push_provider"), pushProvider);
    // The task holds its own reference to the client, so the request can finish after the
    // repository object is gone.
    const auto http = m_http;
    co_await http->send(jsonRequest("POST", body.toJson(), bearer));
}

QCoro::Task<> ImPushRepository::unregisterDeviceToken(QString pushToken, std::optional<QString> bearer)
{
    json::OrderedJsonObject body;
    body.insert(QStringLiteral("push_token"), pushToken);
    const auto http = m_http;
    // The token to remove travels in the body of the DELETE, not in the path.
    co_await http->send(jsonRequest("DELETE", body.toJson(), bearer));
}

const state::Provider<ImPushRepository> imPushRepositoryProvider([](state::Ref ref) {
    return ImPushRepository(ref.watch(network::httpClientProvider));
});

} // namespace velmora::im
