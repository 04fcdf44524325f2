#pragma once

#include "core/network/http_request.h"
#include "core/network/http_request_error.h"

#include <QCoro/QCoroTask>

namespace velmora::network {

// A step that every request of a client passes. onRequest may change the request, or throw to reject
// it (the caller then receives an HttpRequestError; anything else thrown is wrapped as `unknown`).
// onError runs for every failure, in interceptor order, before the caller receives it; it cannot
// replace the failure, and whatever it throws is logged and dropped.
class HttpInterceptor
{
public:
    virtual ~HttpInterceptor() = default;

    virtual QCoro::Task<> onRequest(HttpRequest &request);
    virtual QCoro::Task<> onError(const HttpRequestError &error);
};

} // namespace velmora::network
