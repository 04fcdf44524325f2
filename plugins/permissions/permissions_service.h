#pragma once

#include "core/platform/permissions_plugin.h"

#include <QObject>

namespace velmora::plugins {

// The desktop asks for no runtime permission: every one is granted.
class PermissionsService : public QObject, public platform::PermissionsPlugin
{
    Q_OBJECT
    Q_INTERFACES(velmora::platform::PermissionsPlugin)
public:
    using QObject::QObject;

    QCoro::Task<platform::PermissionStatus> status(platform::Permission permission) override;
    QCoro::Task<platform::PermissionStatus> request(platform::Permission permission) override;
};

} // namespace velmora::plugins
