#include "core/network/client_lifetime_interceptor.h"

namespace velmora::network {
namespace {

// A token that either of two tokens cancels, with its reason. It is the request's alone: its connections
// end with it, so neither source gathers connections from requests long gone.
std::shared_ptr<CancelToken> cancelledByEither(const std::shared_ptr<CancelToken> &first,
                                               const std::shared_ptr<CancelToken> &second)
{
    auto either = CancelToken::create();
    for (CancelToken *source : {first.get(), second.get()}) {
        if (source->isCancelled()) {
            either->cancel(source->reason());
            break;
        }
        // The sender is alive while it emits, the receiver while the connection lasts.
        QObject::connect(source, &CancelToken::cancelled, either.get(),
                         [source, target = either.get()] { target->cancel(source->reason()); });
    }
    return either;
}

} // namespace

ClientLifetimeInterceptor::ClientLifetimeInterceptor(std::shared_ptr<CancelToken> lifetime)
    : m_lifetime(std::move(lifetime))
{
}

QCoro::Task<> ClientLifetimeInterceptor::onRequest(HttpRequest &request)
{
    if (m_lifetime->isCancelled())
        throw HttpRequestError(HttpErrorType::cancel, m_lifetime->reason(), request);
    request.cancelToken = request.cancelToken ? cancelledByEither(request.cancelToken, m_lifetime) : m_lifetime;
    co_return;
}

} // namespace velmora::network
