#pragma once

#include "core/platform/platform_exception.h"
#include "core/platform/secure_storage_plugin.h"
#include "support/test_gate.h"

#include <QHash>
#include <QObject>

namespace velmora::testing {

// Secure storage in memory, for tests that do not need the system's secret store. Operations can be
// made to fail with a PlatformException.
class FakeSecureStorage : public QObject, public platform::SecureStoragePlugin
{
    Q_OBJECT
    Q_INTERFACES(velmora::platform::SecureStoragePlugin)
public:
    QHash<QString, QString> values;
    bool failReads = false;
    bool failWrites = false;
    QString failRemoveOf; // a key whose removal fails
    int reads = 0;

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        ++reads;
        if (failReads)
            throw platform::PlatformException(QStringLiteral("read_failed"), QStringLiteral("keyring locked"));
        const auto it = values.constFind(key);
        co_return it == values.cend() ? std::nullopt : std::optional<QString>(*it);
    }

    QCoro::Task<void> write(QString key, QString value) override
    {
        if (failWrites)
            throw platform::PlatformException(QStringLiteral("write_failed"), QStringLiteral("keyring locked"));
        values.insert(key, value);
        co_return;
    }

    QCoro::Task<void> remove(QString key) override
    {
        if (key == failRemoveOf)
            throw platform::PlatformException(QStringLiteral("delete_failed"), QStringLiteral("keyring locked"));
        values.remove(key);
        co_return;
    }
};

// Secure storage whose reads wait while its gate is closed, until the test releases them.
class GatedSecureStorage : public FakeSecureStorage
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        co_await gate.wait();
        co_return co_await FakeSecureStorage::read(key);
    }

    GatedSecureStorage() { gate.open = true; }
    void release() { gate.release(); }

    TestGate gate;
};

} // namespace velmora::testing
