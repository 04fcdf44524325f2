#pragma once

#include "core/network/http_interceptor.h"
#include "core/storage/token_storage.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace velmora::network {

// Told that the service revoked the session; gets the service's message, if any.
using SessionInvalidatedCallback = std::function<QCoro::Task<>(std::optional<QString> message)>;

// Notices that the service has revoked the session: a 401 on a service request that carried a bearer
// token, or a 403 on "/me", never on the anonymous paths. It runs the callback with the message of the
// response body and then lets the failure go on to the caller.
//
// A failure that belongs to another session state than the stored one is left alone: when the token
// the request carried (or its lack of one) is no longer what secure storage holds, the user has signed
// out or in meanwhile, and a late 401 of the old session must not end the new one.
class SessionInvalidatedInterceptor : public HttpInterceptor
{
public:
    SessionInvalidatedInterceptor(QUrl baseUrl, storage::TokenStorage tokens, SessionInvalidatedCallback callback);

    QCoro::Task<> onError(const HttpRequestError &error) override;

private:
    QUrl m_baseUrl;
    storage::TokenStorage m_tokens;
    SessionInvalidatedCallback m_callback;
};

} // namespace velmora::network
