#pragma once

// The single front to the local notification service: message and incoming-call notifications with
// stable ids, and the withdrawal of shown ones when the user comes back.

#include "features/im/application/notifications/im_push_notif_strings.h"
#include "features/im/application/notifications/local_notification_platform.h"

#include "core/state/providers.h"
#include "core/storage/platform_preferences.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>

#include <functional>
#include <memory>
#include <optional>

namespace velmora::im {

class ImPushLocalNotifications : public std::enable_shared_from_this<ImPushLocalNotifications>
{
public:
    using PreferencesSource = std::function<QCoro::Task<std::shared_ptr<storage::PlatformPreferences>>()>;
    using AvatarFetch = std::function<QCoro::Task<std::optional<QByteArray>>(QString url)>;

    // `fetchAvatar` defaults to imPushDownloadSmallAvatar.
    ImPushLocalNotifications(std::unique_ptr<LocalNotificationPlatform> platform, PreferencesSource preferences,
                             AvatarFetch fetchAvatar = {});
    ~ImPushLocalNotifications();

    // Initialises the platform once; concurrent callers share one initialisation. A failure is thrown
    // and a later call tries again.
    QCoro::Task<> init(LocalNotificationPlatform::TapAction onTap);
    bool isInitialised() const { return m_initialised; }

    // A message notification whose tap hands back `payload` (the data itself when none). Throws when
    // the platform cannot show it (before recording the id); shows nothing before initialisation.
    QCoro::Task<> showFromFcmData(ImPushTextMap data, QString fallbackBody, QString fallbackTitle, int id,
                                  std::optional<QJsonObject> payload = std::nullopt);

    // An incoming-call notification on the call-invite channel, tapped into the call.
    QCoro::Task<> showIncomingCallInvite(QString callId, QString chatTitle, qint64 conversationId, qint64 callerUserId,
                                         bool isGroup, bool isVideo);

    // Shows the two texts under `id` with the tap payload; not recorded in the ledger. Failures are
    // thrown; nothing is shown before initialisation.
    QCoro::Task<> showRealtimeIncomingHint(QString invitation, int id, QString kind,
                                           std::optional<QString> avatarUrl = std::nullopt,
                                           QJsonObject tapPayload = {}, bool useCallInviteChannelAndSound = false);

    // Withdraws every recorded notification (the ledger is emptied first); failures are ignored.
    QCoro::Task<> cancelRecordedLocalNotificationsOnAppForeground();

private:
    struct InitGate;
    QCoro::Task<> waitForInitialisation();
    QCoro::Task<QByteArray> avatar(std::optional<QString> url);

    std::unique_ptr<LocalNotificationPlatform> m_platform;
    PreferencesSource m_preferences;
    AvatarFetch m_fetchAvatar;
    bool m_initialised = false;
    std::shared_ptr<InitGate> m_initialising;
};

// The heading of a call notification: "视频通话", "群视频通话", "语音通话" or "群语音通话".
QString imPushCallKindText(bool isGroup, bool isVideo);
// The line under it: "<title> 邀请你通话", or "邀请你通话" without a title.
QString imPushCallInvitationText(const QString &title);

// The process's notifications, on the desktop platform; tests override it.
extern const state::Provider<std::shared_ptr<ImPushLocalNotifications>> imPushLocalNotificationsProvider;

} // namespace velmora::im
