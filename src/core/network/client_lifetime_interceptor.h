#pragma once

#include "core/network/cancel_token.h"
#include "core/network/http_interceptor.h"

#include <memory>

namespace velmora::network {

// Ties every request of a client to the client's lifetime, a token cancelled when its owner ends: a
// request still under way then fails with HttpErrorType::cancel, one that has not yet started its exchange
// never goes out, and every later request is rejected the same way. A request with a cancel token of its
// own gets a token that either of the two cancels: the caller's token is never cancelled on the client's
// behalf.
class ClientLifetimeInterceptor : public HttpInterceptor
{
public:
    explicit ClientLifetimeInterceptor(std::shared_ptr<CancelToken> lifetime);

    QCoro::Task<> onRequest(HttpRequest &request) override;

private:
    std::shared_ptr<CancelToken> m_lifetime;
};

} // namespace velmora::network
