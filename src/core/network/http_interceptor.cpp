/*
 * Default hooks that finish at once, so an interceptor overrides only what it needs.
 */
#include "core/network/http_interceptor.h"

namespace velmora::network {

QCoro::Task<> HttpInterceptor::onRequest(HttpRequest &)
{
    co_return;
}

QCoro::Task<> HttpInterceptor::onError(const HttpRequestError &)
{
    co_return;
}

} // namespace velmora::network
