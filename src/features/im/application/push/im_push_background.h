#pragma once

// A push that arrives while the application is not running becomes a notification. The handler runs
// without the application's state container: everything it knows comes from the preferences. No push
// reaches the desktop, so nothing there calls it.

#include "features/im/application/notifications/im_push_local_notifications.h"
#include "features/im/application/push/im_push_services.h"

#include "core/platform/cloud_platform_core_plugin.h"
#include "core/storage/platform_preferences.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace velmora::im {

// What the handler works with, made by whoever runs it.
struct ImPushBackgroundServices
{
    platform::CloudPlatformCorePlugin *cloudPlatform = nullptr; // initialised first when there is one
    std::shared_ptr<storage::PlatformPreferences> preferences;
    std::shared_ptr<ImPushLocalNotifications> notifications;
    LocalNotificationPlatform::TapAction onTap; // handed to the notifications' initialisation
};

// A message for me ("type" "im_message", not my own, not silenced by the mute rule) becomes a message
// notification; a call invite ("call_invite" truthy) a call notification and the pending invite, so that
// opening the application within 120 s presents the call. Its shown id goes to the ledger. Any failure
// ends it quietly.
QCoro::Task<> firebaseMessagingBackgroundHandler(ImCloudMessage message, ImPushBackgroundServices services);

} // namespace velmora::im
