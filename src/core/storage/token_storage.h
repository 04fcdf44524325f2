#pragma once

#include <QCoro/QCoroTask>
#include <QLatin1StringView>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace velmora::platform {
class SecureStoragePlugin;
}

namespace velmora::storage {

inline constexpr QLatin1StringView kAccessTokenKey{"access_token"};
inline constexpr QLatin1StringView kRefreshTokenKey{"refresh_token"};

// The account's two tokens in secure storage. Nothing is cached: every read goes to the store, and
// a failing store is reported to the caller as a platform::PlatformException (also when the host
// registered no secure storage at all). Tokens are never written anywhere else.
//
// The handle is copied into things that may outlive the service it points at (the HTTP client's
// interceptors stay alive while a request is under way, also after the container that made them has
// ended), so it follows the service's lifetime: once the service is destroyed, the storage reports
// itself unavailable like a missing one.
class TokenStorage
{
public:
    TokenStorage() = default;
    // `service` implements platform::SecureStoragePlugin; anything else counts as no storage.
    explicit TokenStorage(QObject *service)
        : m_service(service)
    {
    }

    QCoro::Task<std::optional<QString>> readAccessToken() const;
    QCoro::Task<> writeAccessToken(QString token) const;
    QCoro::Task<> writeRefreshToken(QString token) const;
    // Deletes both tokens; both deletions are attempted even when the first fails, and the first
    // failure is then reported.
    QCoro::Task<> clear() const;

    bool operator==(const TokenStorage &other) const = default;

private:
    platform::SecureStoragePlugin &storage() const;

    QPointer<QObject> m_service;
};

} // namespace velmora::storage
