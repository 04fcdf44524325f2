#pragma once

#include "core/platform/secure_storage_plugin.h"

#include <QObject>
#include <QString>

namespace velmora::plugins {

// Secure key-value storage in the system's secret store (the Secret Service on Linux desktops, through
// QtKeychain). Each key is one secret of the service name; operations run one at a time in the order
// they were asked for. Failures (no secret store, a locked or refused keyring) are thrown as
// PlatformException; nothing is ever written anywhere else.
class SecureStorageService : public QObject, public platform::SecureStoragePlugin
{
    Q_OBJECT
    Q_INTERFACES(velmora::platform::SecureStoragePlugin)
public:
    static constexpr const char *kDefaultServiceName = "velmora";

    explicit SecureStorageService(QObject *parent = nullptr, QString serviceName = QString::fromLatin1(kDefaultServiceName));

    const QString &serviceName() const { return m_serviceName; }

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

private:
    QString m_serviceName;
};

} // namespace velmora::plugins
