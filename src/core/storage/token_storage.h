#pragma once

#include <QCoro/QCoroTask>
#include <QLatin1StringView>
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
class TokenStorage
{
public:
    explicit TokenStorage(platform::SecureStoragePlugin *storage = nullptr)
        : m_storage(storage)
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

    platform::SecureStoragePlugin *m_storage;
};

} // namespace velmora::storage
