#include "core/storage/token_storage.h"

#include "core/platform/platform_exception.h"
#include "core/platform/secure_storage_plugin.h"

#include <exception>

namespace velmora::storage {

platform::SecureStoragePlugin &TokenStorage::storage() const
{
    if (!m_storage)
        throw platform::PlatformException(QStringLiteral("unavailable"),
                                          QStringLiteral("Secure storage is not available"));
    return *m_storage;
}

QCoro::Task<std::optional<QString>> TokenStorage::readAccessToken() const
{
    platform::SecureStoragePlugin &store = storage();
    co_return co_await store.read(kAccessTokenKey);
}

QCoro::Task<> TokenStorage::writeAccessToken(QString token) const
{
    platform::SecureStoragePlugin &store = storage();
    co_await store.write(kAccessTokenKey, std::move(token));
}

QCoro::Task<> TokenStorage::writeRefreshToken(QString token) const
{
    platform::SecureStoragePlugin &store = storage();
    co_await store.write(kRefreshTokenKey, std::move(token));
}

QCoro::Task<> TokenStorage::clear() const
{
    platform::SecureStoragePlugin &store = storage();
    std::exception_ptr firstFailure;
    try {
        co_await store.remove(kAccessTokenKey);
    } catch (...) {
        firstFailure = std::current_exception();
    }
    try {
        co_await store.remove(kRefreshTokenKey);
    } catch (...) {
        if (!firstFailure)
            firstFailure = std::current_exception();
    }
    if (firstFailure)
        std::rethrow_exception(firstFailure);
}

} // namespace velmora::storage
