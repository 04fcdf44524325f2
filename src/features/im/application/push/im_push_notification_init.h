#pragma once

#include "core/state/providers.h"

namespace velmora::im {

// Initialises the notifications (imPushLocalNotificationsProvider) with a tap that navigates from the
// notification's data (imPushNavigateFromData); the event socket waits for it before connecting.
extern const state::FutureProvider<bool> imPushNotificationInitProvider;

} // namespace velmora::im
