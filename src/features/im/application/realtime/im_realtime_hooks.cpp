/*
 * Connects the realtime code to the application's own notification, sound, mute and push code
 * through a struct of callbacks. Each callback captures nothing and looks up what it needs in the
 * container it is called with, so the struct can be copied freely and sees the providers' values
 * at the time of the call. Work the caller may wait for is returned as a task, and the two resume
 * jobs that return nothing are started and left to run.
 */
#include "features/im/application/realtime/im_realtime_hooks.h"

#include "features/im/application/alerts/im_alert_sound.h"
#include "features/im/application/alerts/im_message_mute.h"
#include "features/im/application/notifications/im_push_local_notifications.h"
#include "features/im/application/push/im_foreground_keep_alive.h"
#include "features/im/application/push/im_push_navigation.h"
#include "features/im/application/push/im_push_notification_init.h"
#include "features/im/application/push/im_push_sync_manager.h"

#include "core/async/fire_and_forget.h"

#include <QCoreApplication>
#include <QPointer>

namespace velmora::im {

ImRealtimeHooks imDefaultRealtimeHooks()
{
    using Container = state::ProviderContainer;
    ImRealtimeHooks hooks;
    hooks.prepareLocalNotifications = [](Container &container) -> QCoro::Task<> {
        auto ready = container.future(imPushNotificationInitProvider);
        co_await std::move(ready);
    };
    hooks.mutedConversationIds = [](Container &container) {
        // The local keeps the value alive while `ids` points into it; the set is copied out before
        // it goes. Null gives an empty set, so nothing counts as muted until the ids are known.
        const auto muted = container.read(imMessageMutedConversationIdsProvider);
        const auto *ids = muted.valueOrNull();
        return ids ? QSet<qint64>(*ids) : QSet<qint64>();
    };
    hooks.notificationSettings = [](Container &container) {
        return imNotificationSettingsOrDefaults(container.read(imNotificationSettingsProvider));
    };
    hooks.playAlertIfNeeded = [](Container &container, const ImAlertInput &input) {
        // Only a positive id counts as a known user: 42 is passed on as 42, while the default 0
        // becomes nullopt.
        const std::optional<qint64> me = input.myUserId > 0 ? std::optional<qint64>(input.myUserId) : std::nullopt;
        container.read(imAlertSoundProvider)
            ->tryPlayImRealtimeEventSound(input.event.value(QLatin1StringView("event")).toString(),
                                          input.event.value(QLatin1StringView("data")), input.activeConversationId,
                                          input.mutedConversationIds, me, input.settings);
    };
    // The invite is taken by value, so it lives in the coroutine frame for as long as the
    // notification is being shown.
    hooks.showIncomingCallInvite = [](Container &container, ImIncomingInvite invite) -> QCoro::Task<> {
        auto notifications = container.read(imPushLocalNotificationsProvider);
        auto show = notifications->showIncomingCallInvite(invite.callId, invite.chatTitle, invite.conversationId,
                                                          invite.fromUserId, invite.isGroup, invite.isVideo);
        co_await std::move(show);
    };
    // QCoro tasks start at once, so the navigation has already run when the caller receives the
    // task. The co_return is what makes this lambda a coroutine.
    hooks.navigateAwayIfDissolvedGroup = [](Container &container, qint64 conversationId) -> QCoro::Task<> {
        imNavigateAwayIfDissolvedGroup(container, conversationId);
        co_return;
    };
    hooks.scheduleTokenRefreshAfterResume = [](Container &container) {
        async::fireAndForget(scheduleImPushTokenRefreshAfterResume(container), "im_push");
    };
    hooks.ensureForegroundKeepAliveRunning = [](Container &) {
        async::fireAndForget(ensureForegroundKeepAliveRunning(), "im_push");
    };
    hooks.cancelRecordedLocalNotifications = [](Container &container) -> QCoro::Task<> {
        auto notifications = container.read(imPushLocalNotificationsProvider);
        auto cancel = notifications->cancelRecordedLocalNotificationsOnAppForeground();
        co_await std::move(cancel);
    };
    hooks.drainPendingCallInvite = [](Container &container) -> QCoro::Task<> {
        // The QPointer turns null if the application object is destroyed while the drain is still
        // waiting.
        auto drain = imPushDrainPendingCallInvite(container, QPointer<QObject>(QCoreApplication::instance()));
        co_await std::move(drain);
    };
    return hooks;
}

const state::StateProvider<ImRealtimeHooks> imRealtimeHooksProvider(
    [](state::Ref) { return imDefaultRealtimeHooks(); });

} // namespace velmora::im
