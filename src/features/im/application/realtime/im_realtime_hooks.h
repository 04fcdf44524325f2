#pragma once

// What the realtime code asks of local notifications, the alert sound, mute settings and push
// handling. The defaults (imDefaultRealtimeHooks) use the application's own; tests set hooks of their
// own with container.set(imRealtimeHooksProvider, hooks). An empty hook is skipped.

#include "features/im/application/alerts/im_notification_settings.h"
#include "features/im/incoming_call/im_incoming_invite.h"

#include "core/state/providers.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QSet>

#include <functional>
#include <optional>

namespace velmora::im {

// What the alert rule is given for one event.
struct ImAlertInput
{
    QJsonObject event; // {"event", "data"}, a created message already enriched
    std::optional<qint64> activeConversationId;
    qint64 myUserId = 0;
    QSet<qint64> mutedConversationIds;
    ImNotificationSettings settings;
};

struct ImRealtimeHooks
{
    using Container = state::ProviderContainer;

    // Readies local notifications; the event socket waits for it before it connects.
    std::function<QCoro::Task<>(Container &)> prepareLocalNotifications;
    // The muted conversations (empty while unknown) and the notification settings (defaults while unknown).
    std::function<QSet<qint64>(Container &)> mutedConversationIds;
    std::function<ImNotificationSettings(Container &)> notificationSettings;
    // The alert-sound rule: decides whether this event is audible and plays it.
    std::function<void(Container &, const ImAlertInput &)> playAlertIfNeeded;
    std::function<QCoro::Task<>(Container &, ImIncomingInvite)> showIncomingCallInvite;
    std::function<QCoro::Task<>(Container &, qint64 conversationId)> navigateAwayIfDissolvedGroup;
    // Return to the foreground.
    std::function<void(Container &)> scheduleTokenRefreshAfterResume;
    std::function<void(Container &)> ensureForegroundKeepAliveRunning;
    std::function<QCoro::Task<>(Container &)> cancelRecordedLocalNotifications;
    std::function<QCoro::Task<>(Container &)> drainPendingCallInvite;
};

// Notifications (imPushLocalNotificationsProvider, imPushNotificationInitProvider), the alert sound, the
// muted set and the settings, push navigation's pending invite and dissolved-group departure.
ImRealtimeHooks imDefaultRealtimeHooks();

extern const state::StateProvider<ImRealtimeHooks> imRealtimeHooksProvider;

} // namespace velmora::im
