/*
 * Filters failed requests down to those that mean the stored session was revoked, then reports
 * them. onError checks status, path and carried token before it reads token storage, and runs the
 * callback only if the stored token still matches the one sent.
 */
#include "core/network/session_invalidated_interceptor.h"

#include "core/log/log.h"
#include "core/network/api_failure.h"
#include "core/network/service_origin.h"

namespace velmora::network {
namespace {

// The token a request carried, none when it carried no bearer header.
std::optional<QString> carriedToken(const HttpRequest &request)
{
    const std::optional<QByteArray> authorization = request.header("Authorization");
    if (!authorization || !authorization->startsWith("Bearer "))
        return std::nullopt;
    // Skips the 7 characters of "Bearer ".
    return QString::fromUtf8(authorization->mid(7));
}

} // namespace

SessionInvalidatedInterceptor::SessionInvalidatedInterceptor(QUrl baseUrl, storage::TokenStorage tokens,
                                                             SessionInvalidatedCallback callback)
    : m_baseUrl(std::move(baseUrl))
    , m_tokens(tokens)
    , m_callback(std::move(callback))
{
}

QCoro::Task<> SessionInvalidatedInterceptor::onError(const HttpRequestError &error)
{
    const std::optional<int> status = error.statusCode();
    if (!status)
        co_return;
    const std::optional<QString> path = servicePath(error.request().url, m_baseUrl);
    if (!path || isAnonymousPath(*path))
        co_return;
    const std::optional<QString> sent = carriedToken(error.request());
    // A 401 counts only if a token was sent, while a 403 on "/me" counts even without one.
    const bool invalidated = (*status == 401 && sent) || (*status == 403 && *path == QLatin1String("/me"));
    if (!invalidated)
        co_return;

    std::optional<QString> stored;
    bool storedKnown = true;
    try {
        stored = co_await m_tokens.readAccessToken();
        // An empty stored token counts as none, so it equals a request that carried no bearer
        // header.
        if (stored && stored->isEmpty())
            stored.reset();
    } catch (...) {
        storedKnown = false; // cannot tell; the failure stands for the session as it was sent
    }
    // Sent "A" with "B" or nothing stored is stale and ignored; "A" with "A" goes on, as does none
    // with none.
    if (storedKnown && stored != sent) {
        log::write(u"network", u"stale_session_failure_ignored",
                   {{QStringLiteral("status"), *status}, {QStringLiteral("path"), *path}});
        co_return;
    }

    log::write(u"network", u"session_invalidated", {{QStringLiteral("status"), *status}, {QStringLiteral("path"), *path}});
    if (!m_callback)
        co_return;
    const std::optional<QString> message =
        error.response() ? parseApiErrorMessage(error.response()->data) : std::nullopt;
    // A callback that throws is logged and goes no further, so onError still completes normally.
    try {
        QCoro::Task<> handled = m_callback(message);
        co_await std::move(handled);
    } catch (...) {
        log::write(u"network", u"session_invalidated_callback_failed");
    }
}

} // namespace velmora::network
