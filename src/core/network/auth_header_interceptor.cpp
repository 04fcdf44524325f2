/*
 * Puts the stored access token on a request before it is sent. The cheap checks come first, a
 * foreign or anonymous path and then a header already set, and storage is read only when both let
 * the request through.
 */
#include "core/network/auth_header_interceptor.h"

#include "core/network/service_origin.h"

namespace velmora::network {

AuthHeaderInterceptor::AuthHeaderInterceptor(QUrl baseUrl, storage::TokenStorage tokens)
    : m_baseUrl(std::move(baseUrl))
    , m_tokens(tokens)
{
}

QCoro::Task<> AuthHeaderInterceptor::onRequest(HttpRequest &request)
{
    const std::optional<QString> path = servicePath(request.url, m_baseUrl);
    if (!path || isAnonymousPath(*path))
        co_return;
    // A caller that names the session itself (a device token unregistered after its session ended)
    // keeps it.
    if (request.header("Authorization"))
        co_return;
    std::optional<QString> token;
    std::exception_ptr readFailure;
    QString readMessage;
    try {
        token = co_await m_tokens.readAccessToken();
    } catch (const std::exception &error) {
        readFailure = std::current_exception();
        readMessage = QString::fromUtf8(error.what());
    } catch (...) {
        readFailure = std::current_exception();
    }
    // Any failed read ends the request here instead of sending it without the token; the original
    // exception travels along.
    if (readFailure)
        throw HttpRequestError(HttpErrorType::unknown, QStringLiteral("Cannot read the access token: ") + readMessage,
                               request, std::nullopt, readFailure);
    // No token, or an empty one, sends the request without the header.
    if (token && !token->isEmpty())
        request.setHeader(QByteArrayLiteral("Authorization"), "Bearer " + token->toUtf8());
}

} // namespace velmora::network
