#pragma once

#include <QCoro/QCoroTask>
#include <QObject>

namespace velmora::platform {

enum class Permission { camera, microphone, photos, storage, notification };
enum class PermissionStatus { granted, denied };

// Runtime permissions. The desktop grants every one of them without asking.
class PermissionsPlugin
{
public:
    virtual ~PermissionsPlugin() = default;

    virtual QCoro::Task<PermissionStatus> status(Permission permission) = 0;
    virtual QCoro::Task<PermissionStatus> request(Permission permission) = 0;
};

} // namespace velmora::platform

#define VelmoraPermissionsPlugin_iid "app.velmora.platform.PermissionsPlugin/1"
Q_DECLARE_INTERFACE(velmora::platform::PermissionsPlugin, VelmoraPermissionsPlugin_iid)
