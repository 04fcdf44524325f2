#pragma once

#include "features/auth/data/auth_tokens.h"
#include "features/auth/data/auth_user.h"

#include "core/network/api_client.h"
#include "core/network/http_request_error.h"
#include "core/state/providers.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace velmora::auth {

// An image picked for the avatar: where it lies and the name it is sent under.
struct AvatarFile
{
    QString path;
    QString name;
};

// The client of the account endpoints. Stateless: every operation is one request over the shared HTTP
// client, which adds the bearer token (not to "/auth/login" and "/auth/register") and starts the kick
// on a revoked session before the failure reaches the caller.
//
// Failures: network::HttpRequestError for the request itself; AuthResponseFormatError when the body is
// not a JSON object; json::JsonReadError when a field has the wrong type. Nothing is caught here.
class AuthRepository
{
public:
    explicit AuthRepository(std::shared_ptr<network::HttpClient> client);

    // POST /auth/login with the identifier trimmed and the password as typed.
    QCoro::Task<AuthTokens> login(QString identifier, QString password) const;
    // POST /auth/register with every text trimmed but the password. ("register" is a C++ keyword.)
    QCoro::Task<AuthTokens> registerAccount(QString fullName, QString companyName, QString email, QString phone,
                                            QString password) const;
    // GET /me
    QCoro::Task<AuthUser> fetchMe() const;
    // PUT /me with the five texts trimmed.
    QCoro::Task<AuthUser> updateMe(QString fullName, QString companyName, QString avatarUrl, QString email,
                                   QString phone) const;
    // POST /me/avatar: a multipart form with the file's content as its part "file", under the file's name.
    QCoro::Task<AuthUser> uploadAvatar(AvatarFile file) const;

    const std::shared_ptr<network::HttpClient> &client() const { return m_client; }
    bool operator==(const AuthRepository &) const = default;

private:
    std::shared_ptr<network::HttpClient> m_client;
};

// The service's own error text of a failed request (network::parseApiErrorMessage of its body); none
// when the failure has no response or the body holds no usable text.
std::optional<QString> authRepositoryErrorMessage(const network::HttpRequestError &error);

// Rebuilt with the HTTP client (after a proxy change, for example).
extern const state::Provider<AuthRepository> authRepositoryProvider;

} // namespace velmora::auth
