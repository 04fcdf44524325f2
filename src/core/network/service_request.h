#pragma once

#include "core/json/ordered_json.h"
#include "core/network/http_request.h"

#include <QByteArray>
#include <QString>
#include <QUrlQuery>

// The service's REST requests as the repositories build them.
namespace velmora::network {

// A request without a body (no body at all, not an empty one).
HttpRequest bareRequest(QByteArray method, QString path, QUrlQuery query = {});

// A request whose body is the object as JSON, its keys in insertion order.
HttpRequest jsonBodyRequest(QByteArray method, QString path, const json::OrderedJsonObject &body);

} // namespace velmora::network
