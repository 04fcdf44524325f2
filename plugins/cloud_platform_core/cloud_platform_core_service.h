#pragma once

#include "core/platform/cloud_platform_core_plugin.h"

#include <QObject>

namespace velmora::plugins {

// The cloud app platform core of the desktop: a layer of our own that reads the platform's configuration
// file beside the executable ("google-services-desktop.json" first, then "google-services.json") and
// keeps the default app's options. It makes no network request.
class CloudPlatformCoreService : public QObject, public platform::CloudPlatformCorePlugin
{
    Q_OBJECT
    Q_INTERFACES(velmora::platform::CloudPlatformCorePlugin)
public:
    // `configDirectory` empty: the executable's folder.
    explicit CloudPlatformCoreService(QObject *parent = nullptr, QString configDirectory = {});

    QCoro::Task<platform::CloudAppOptions> initializeApp() override;
    std::optional<platform::CloudAppOptions> defaultApp() const override { return m_defaultApp; }

    // The options in one configuration file's text; throws PlatformException("invalid-config").
    static platform::CloudAppOptions parseOptions(const QByteArray &json, const QString &configPath);

private:
    QString m_configDirectory;
    std::optional<platform::CloudAppOptions> m_defaultApp;
};

} // namespace velmora::plugins
