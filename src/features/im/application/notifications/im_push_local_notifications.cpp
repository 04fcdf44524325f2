/*
 * Shows push and call notifications through a platform that must first be initialised, and
 * withdraws recorded ones when the app comes to the foreground. Callers that arrive during
 * initialisation wait on a shared gate, and a show that finds the platform not initialised
 * afterwards does nothing. Push messages are entered in a stored ledger of shown ids, which the
 * foreground clean-up takes and cancels; call invites and other realtime hints are not entered
 * there. Coroutines that use the object after a wait hold a shared pointer to it, so it has to be
 * owned by one.
 */
#include "features/im/application/notifications/im_push_local_notifications.h"

#include "features/im/application/notifications/im_push_conversation_dedup.h"
#include "features/im/application/notifications/im_push_shown_ledger.h"
#include "features/im/application/notifications/im_push_small_avatar.h"

#include "core/async/fire_and_forget.h"
#include "core/async/one_shot_result.h"
#include "core/log/log.h"
#include "core/storage/storage_providers.h"

#include <QJsonDocument>

#include <coroutine>
#include <vector>

namespace velmora::im {

// One initialisation under way, and who waits for it.
struct ImPushLocalNotifications::InitGate
{
    bool finished = false;
    std::exception_ptr failure;
    std::vector<std::coroutine_handle<>> waiters;

    // The outcome is set before a waiter runs, and the list is emptied first, so each handle is
    // resumed once.
    void finish(std::exception_ptr outcome)
    {
        finished = true;
        failure = std::move(outcome);
        for (const auto waiter : std::exchange(waiters, {}))
            async::resumeLater(waiter);
    }

    struct Awaiter
    {
        std::shared_ptr<InitGate> gate;
        // Once finish() has run, a newly added handle would never be resumed, so a finished gate
        // must not suspend.
        bool await_ready() const noexcept { return gate->finished; }
        void await_suspend(std::coroutine_handle<> waiter) { gate->waiters.push_back(waiter); }
        // Returns the failure instead of throwing: init() rethrows it, waitForInitialisation()
        // ignores it.
        std::exception_ptr await_resume() const noexcept { return gate->failure; }
    };
};

namespace {

QString jsonText(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QJsonObject objectOf(const ImPushTextMap &data)
{
    QJsonObject object;
    for (auto it = data.begin(); it != data.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

} // namespace

QString imPushCallKindText(bool isGroup, bool isVideo)
{
    if (isVideo)
        return isGroup ? QStringLiteral("群视频通话") : QStringLiteral("视频通话");
    return isGroup ? QStringLiteral("群语音通话") : QStringLiteral("语音通话");
}

QString imPushCallInvitationText(const QString &title)
{
    // A title of " Team " puts the name "Team" before the text; a blank one gives the text without
    // a name.
    const QString trimmed = title.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("邀请你通话") : trimmed + QStringLiteral(" 邀请你通话");
}

ImPushLocalNotifications::ImPushLocalNotifications(std::unique_ptr<LocalNotificationPlatform> platform,
                                                   PreferencesSource preferences, AvatarFetch fetchAvatar)
    : m_platform(std::move(platform))
    , m_preferences(std::move(preferences))
    , m_fetchAvatar(fetchAvatar ? std::move(fetchAvatar) : AvatarFetch(imPushDownloadSmallAvatar))
{
}

ImPushLocalNotifications::~ImPushLocalNotifications() = default;

// Only the call that starts the initialisation hands over its onTap; calls during it share its
// outcome, and calls after a success return at once. After a failure m_initialised stays false and
// the next call starts anew.
QCoro::Task<> ImPushLocalNotifications::init(LocalNotificationPlatform::TapAction onTap)
{
    if (m_initialised)
        co_return;
    if (m_initialising) {
        // Our own reference, as the initialising call resets the member before it finishes the
        // gate.
        auto gate = m_initialising;
        if (const std::exception_ptr failure = co_await InitGate::Awaiter{gate})
            std::rethrow_exception(failure);
        co_return;
    }
    const auto self = shared_from_this();
    const auto gate = std::make_shared<InitGate>();
    m_initialising = gate;
    std::exception_ptr failure;
    try {
        QCoro::Task<> initialising = m_platform->initialize(std::move(onTap));
        co_await std::move(initialising);
        m_initialised = true;
    } catch (...) {
        failure = std::current_exception();
    }
    // Cleared before the waiters are woken, so none of them can find a finished initialisation
    // still marked as under way.
    m_initialising.reset();
    gate->finish(failure);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> ImPushLocalNotifications::waitForInitialisation()
{
    if (auto gate = m_initialising)
        co_await InitGate::Awaiter{gate}; // its failure is the initialiser's to report
}

QCoro::Task<QByteArray> ImPushLocalNotifications::avatar(std::optional<QString> url)
{
    if (!url || url->trimmed().isEmpty())
        co_return QByteArray();
    // A picture is optional: a failed download yields no bytes, and the notification goes out
    // without it.
    try {
        QCoro::Task<std::optional<QByteArray>> fetching = m_fetchAvatar(*url);
        co_return (co_await std::move(fetching)).value_or(QByteArray());
    } catch (...) {
        co_return QByteArray();
    }
}

QCoro::Task<> ImPushLocalNotifications::showFromFcmData(ImPushTextMap data, QString fallbackBody,
                                                        QString fallbackTitle, int id,
                                                        std::optional<QJsonObject> payload)
{
    const auto self = shared_from_this();
    co_await waitForInitialisation();
    if (!m_initialised)
        co_return;
    const ImPushNotifStrings strings = imPushBuildNotifStrings(data, fallbackTitle, fallbackBody);
    LocalNotification notification;
    // Drops the sign bit, so -1 becomes 2147483647. The ledger stores this masked id, which is the
    // one to cancel later.
    notification.id = id & 0x7FFFFFFF;
    notification.title = strings.title;
    notification.body = strings.body;
    notification.subtitle = strings.subtitle;
    notification.avatar = co_await avatar(strings.avatarUrl);
    notification.payload = jsonText(payload ? *payload : objectOf(data));
    co_await m_platform->show(notification);
    // Reached only when show() did not throw, so a failed notification is not recorded. The
    // notification is already up, so trouble with loading the preferences is logged and not passed
    // on.
    try {
        QCoro::Task<std::shared_ptr<storage::PlatformPreferences>> loading = m_preferences();
        const auto preferences = co_await std::move(loading);
        async::fireAndForget(imPushRecordShownLocalNotificationId(preferences, notification.id), "im_notifications");
    } catch (...) {
        log::write(u"im", u"notification_ledger_unavailable");
    }
}

QCoro::Task<> ImPushLocalNotifications::showIncomingCallInvite(QString callId, QString chatTitle, qint64 conversationId,
                                                               qint64 callerUserId, bool isGroup, bool isVideo)
{
    const QString title = chatTitle.trimmed();
    const int id = ImPushConversationDedup::stableCallInviteNotificationId(conversationId, callId);
    const QString invitation = imPushCallInvitationText(title);
    QJsonObject payload{{QStringLiteral("call_invite"), true},
                        {QStringLiteral("conversation_id"), conversationId},
                        {QStringLiteral("call_id"), callId},
                        {QStringLiteral("is_video"), isVideo},
                        {QStringLiteral("from_user_id"), callerUserId}};
    // The two optional keys are left out instead of being set to false or empty, so a reader must
    // take their absence as that.
    if (isGroup)
        payload.insert(QStringLiteral("is_group"), true);
    if (!title.isEmpty())
        payload.insert(QStringLiteral("conversation_title"), title);
    QCoro::Task<> showing =
        showRealtimeIncomingHint(invitation, id, imPushCallKindText(isGroup, isVideo), std::nullopt, payload, true);
    co_await std::move(showing);
}

QCoro::Task<> ImPushLocalNotifications::showRealtimeIncomingHint(QString invitation, int id, QString kind,
                                                                 std::optional<QString> avatarUrl,
                                                                 QJsonObject tapPayload,
                                                                 bool useCallInviteChannelAndSound)
{
    const auto self = shared_from_this();
    co_await waitForInitialisation();
    if (!m_initialised)
        co_return;
    // The kind is the heading, the invitation the line under it.
    LocalNotification notification;
    notification.id = id & 0x7FFFFFFF;
    notification.title = kind.trimmed();
    notification.body = invitation.trimmed();
    notification.callInvite = useCallInviteChannelAndSound;
    notification.avatar = co_await avatar(avatarUrl);
    notification.payload = jsonText(tapPayload);
    co_await m_platform->show(notification);
}

QCoro::Task<> ImPushLocalNotifications::cancelRecordedLocalNotificationsOnAppForeground()
{
    const auto self = shared_from_this();
    QList<qint64> ids;
    try {
        QCoro::Task<std::shared_ptr<storage::PlatformPreferences>> loading = m_preferences();
        const auto preferences = co_await std::move(loading);
        ids = co_await imPushTakeRecordedLocalNotificationIds(preferences);
    } catch (...) {
        co_return;
    }
    // With nothing recorded there is no need to wait for the platform.
    if (ids.isEmpty())
        co_return;
    // The outcome of the initialisation is not tested: a cancel() that throws because of it is
    // swallowed in the loop.
    co_await waitForInitialisation();
    for (const qint64 id : std::as_const(ids)) {
        try {
            QCoro::Task<> cancelling = m_platform->cancel(int(id & 0x7FFFFFFF));
            co_await std::move(cancelling);
        } catch (...) {
            // A notification that cannot be withdrawn stays; the others still go.
        }
    }
}

const state::Provider<std::shared_ptr<ImPushLocalNotifications>> imPushLocalNotificationsProvider(
    [](state::Ref ref) {
        state::ProviderContainer *container = &ref.container();
        // The preferences are asked for on each call through the container pointer, so the
        // container must outlive those calls. The lambda is itself a coroutine reading its
        // capture, and the copy kept in m_preferences holds that capture alive.
        return std::make_shared<ImPushLocalNotifications>(
            createDesktopLocalNotificationPlatform(),
            [container]() -> QCoro::Task<std::shared_ptr<storage::PlatformPreferences>> {
                co_return co_await container->future(storage::platformPreferencesProvider);
            });
    });

} // namespace velmora::im
