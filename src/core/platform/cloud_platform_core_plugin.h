#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

namespace velmora::platform {

// The cloud app platform's options, as read from its configuration file.
struct CloudAppOptions
{
    QString apiKey;
    QString appId;
    QString projectId;
    QString messagingSenderId;
    QString storageBucket;
    QString configPath; // the file they came from
};

// The cloud app platform core. Start-up initialises it and ignores any failure.
class CloudPlatformCorePlugin
{
public:
    virtual ~CloudPlatformCorePlugin() = default;

    // Reads "google-services-desktop.json", else "google-services.json", beside the executable and
    // initialises the default app from it. Throws PlatformException when neither file exists ("no-config")
    // or the file cannot be used ("invalid-config"). Initialising again gives the same options.
    virtual QCoro::Task<CloudAppOptions> initializeApp() = 0;

    // The options of the default app, once initialised.
    virtual std::optional<CloudAppOptions> defaultApp() const = 0;
};

} // namespace velmora::platform

#define VelmoraCloudPlatformCorePlugin_iid "app.velmora.platform.CloudPlatformCorePlugin/1"
Q_DECLARE_INTERFACE(velmora::platform::CloudPlatformCorePlugin, VelmoraCloudPlatformCorePlugin_iid)
