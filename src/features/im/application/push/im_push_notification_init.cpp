/*
 * Makes the readiness of the local notifications something others can wait for: the future gives
 * true once init has ended and fails when init fails.
 */
#include "features/im/application/push/im_push_notification_init.h"

#include "features/im/application/notifications/im_push_local_notifications.h"
#include "features/im/application/push/im_push_navigation.h"

#include <QJsonObject>

namespace velmora::im {

const state::FutureProvider<bool> imPushNotificationInitProvider([](state::Ref ref) -> QCoro::Task<bool> {
    state::ProviderContainer *container = &ref.container();
    const auto notifications = ref.watch(imPushLocalNotificationsProvider);
    // The tap handler keeps a plain pointer, so the container must outlive the notifications' use
    // of it.
    co_await notifications->init([container](const QJsonObject &payload) { imPushNavigateFromData(*container, payload); });
    co_return true;
});

} // namespace velmora::im
