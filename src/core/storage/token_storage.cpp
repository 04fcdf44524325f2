/*
 * Reads, writes and deletes the two account tokens through a secure storage plugin that is
 * resolved afresh from a guarded pointer in each operation. The coroutines all obtain it from
 * storage(), so its exception reaches the caller when the returned task is awaited.
 */
#include "core/storage/token_storage.h"

#include "core/platform/platform_exception.h"
#include "core/platform/secure_storage_plugin.h"

#include <exception>

namespace velmora::storage {

platform::SecureStoragePlugin &TokenStorage::storage() const
{
    // A destroyed object leaves the QPointer null, and qobject_cast gives null for null or another
    // type, so one test covers every unusable service.
    auto *storage = qobject_cast<platform::SecureStoragePlugin *>(m_service.data());
    if (!storage)
        throw platform::PlatformException(QStringLiteral("unavailable"),
                                          QStringLiteral("Secure storage is not available"));
    return *storage;
}

QCoro::Task<std::optional<QString>> TokenStorage::readAccessToken() const
{
    platform::SecureStoragePlugin &store = storage();
    QCoro::Task<std::optional<QString>> reading = store.read(kAccessTokenKey);
    co_return co_await std::move(reading);
}

QCoro::Task<> TokenStorage::writeAccessToken(QString token) const
{
    platform::SecureStoragePlugin &store = storage();
    QCoro::Task<> writing = store.write(kAccessTokenKey, std::move(token));
    co_await std::move(writing);
}

QCoro::Task<> TokenStorage::writeRefreshToken(QString token) const
{
    platform::SecureStoragePlugin &store = storage();
    QCoro::Task<> writing = store.write(kRefreshTokenKey, std::move(token));
    co_await std::move(writing);
}

QCoro::Task<> TokenStorage::clear() const
{
    // Resolved outside the try blocks: with no usable service, clear() fails here and attempts
    // neither removal.
    platform::SecureStoragePlugin &store = storage();
    std::exception_ptr firstFailure;
    try {
        QCoro::Task<> removing = store.remove(kAccessTokenKey);
        co_await std::move(removing);
    } catch (...) {
        firstFailure = std::current_exception();
    }
    try {
        QCoro::Task<> removing = store.remove(kRefreshTokenKey);
        co_await std::move(removing);
    } catch (...) {
        // When both removals fail, the second exception is dropped; when only this one fails, it
        // is rethrown below.
        if (!firstFailure)
            firstFailure = std::current_exception();
    }
    if (firstFailure)
        std::rethrow_exception(firstFailure);
}

} // namespace velmora::storage
