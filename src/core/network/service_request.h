#pragma once

#include "core/json/ordered_json.h"
#include "core/network/http_client.h"
#include "core/network/http_request.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QUrlQuery>

#include <memory>

// The service's REST requests as the repositories build them.
namespace velmora::network {

// A request without a body (no body at all, not an empty one).
HttpRequest bareRequest(QByteArray method, QString path, QUrlQuery query = {});

// A request whose body is the object as JSON, its keys in insertion order.
HttpRequest jsonBodyRequest(QByteArray method, QString path, const json::OrderedJsonObject &body);

// Sends the request and completes once the service answers with success, without reading the reply;
// fails as HttpClient::send does. The task holds the client until then, so its owner may go meanwhile.
QCoro::Task<> sendForSuccess(std::shared_ptr<HttpClient> client, HttpRequest request);

} // namespace velmora::network
