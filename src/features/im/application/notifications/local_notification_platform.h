#pragma once

// The operating system's notification centre, as the IM notifications use it.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace velmora::im {

struct LocalNotification
{
    int id = 0; // ours, 0 to 2^31 - 1; a notification with the id of a shown one replaces it
    QString title;
    QString body;
    std::optional<QString> subtitle;
    QByteArray avatar; // encoded image bytes, empty for none
    QString payload; // JSON text of an object, handed back on a tap
    bool callInvite = false; // the call-invite channel and its sound rather than the IM channel
};

class LocalNotificationPlatform
{
public:
    // Called with the tapped notification's payload decoded to an object.
    using TapAction = std::function<void(const QJsonObject &payload)>;

    virtual ~LocalNotificationPlatform() = default;

    // Connects to the service, when there is one. Completes also when there is none.
    virtual QCoro::Task<> initialize(TapAction onTap) = 0;
    // Throws platform::PlatformException when there is no notification service.
    virtual QCoro::Task<> show(LocalNotification notification) = 0;
    // Withdraws a notification of this run. Throws platform::PlatformException without a service.
    virtual QCoro::Task<> cancel(int id) = 0;
};

// A platform without a local notification service: initialising completes, showing and cancelling fail.
std::unique_ptr<LocalNotificationPlatform> createUnavailableLocalNotificationPlatform();

// The desktop's: the session bus's notification service (org.freedesktop.Notifications) where one runs
// or can be started; without a session bus or a service it behaves as the unavailable platform.
std::unique_ptr<LocalNotificationPlatform> createDesktopLocalNotificationPlatform();

} // namespace velmora::im
