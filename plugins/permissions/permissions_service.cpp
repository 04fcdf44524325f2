#include "plugins/permissions/permissions_service.h"

namespace velmora::plugins {

QCoro::Task<platform::PermissionStatus> PermissionsService::status(platform::Permission)
{
    co_return platform::PermissionStatus::granted;
}

QCoro::Task<platform::PermissionStatus> PermissionsService::request(platform::Permission)
{
    co_return platform::PermissionStatus::granted;
}

} // namespace velmora::plugins

// The header's meta-object code, compiled here instead of in a translation unit of its own.
#include "moc_permissions_service.cpp"
