#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

namespace velmora::platform {

// Secure key-value storage of the desktop (the system's secret store). Failures are thrown as
// PlatformException and never fall back to storing anything in plain text.
class SecureStoragePlugin
{
public:
    virtual ~SecureStoragePlugin() = default;

    // The stored value, or none when the key holds nothing.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    // Deleting a key that holds nothing succeeds.
    virtual QCoro::Task<void> remove(QString key) = 0;
};

} // namespace velmora::platform

#define VelmoraSecureStoragePlugin_iid "app.velmora.platform.SecureStoragePlugin/1"
Q_DECLARE_INTERFACE(velmora::platform::SecureStoragePlugin, VelmoraSecureStoragePlugin_iid)
