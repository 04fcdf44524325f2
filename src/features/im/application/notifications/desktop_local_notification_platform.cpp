// The desktop notification service on the session bus, and the platform without any.

#include "features/im/application/notifications/local_notification_platform.h"

#include "core/log/log.h"
#include "core/navigation/page.h"
#include "core/platform/platform_exception.h"

#include <QCoro/QCoroSignal>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QJsonDocument>
#include <QPointer>

namespace velmora::im {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");
constexpr int kAvatarSide = 96;

platform::PlatformException unavailable()
{
    return platform::PlatformException(QStringLiteral("notifications-unavailable"),
                                       QStringLiteral("No local notification service"));
}

class UnavailablePlatform final : public LocalNotificationPlatform
{
public:
    // Completes normally although nothing will ever be shown, so a start-up that awaits it goes
    // on; the absence is reported by show() and cancel().
    QCoro::Task<> initialize(TapAction) override { co_return; }
    QCoro::Task<> show(LocalNotification) override
    {
        // The unreachable co_return below makes this function a coroutine, so the exception
        // reaches whoever awaits the task rather than leaving the call itself.
        throw unavailable();
        co_return;
    }
    QCoro::Task<> cancel(int) override
    {
        throw unavailable();
        co_return;
    }
};

// The "image-data" hint: raw RGBA pixels.
struct NotificationImage
{
    int width = 0;
    int height = 0;
    int rowStride = 0;
    bool hasAlpha = true;
    int bitsPerSample = 8;
    int channels = 4;
    QByteArray pixels;
};

// The fields go out in the order the notification specification fixes for this hint: width,
// height, row stride, alpha flag, bits per sample, channels, pixels. The reading operator must
// follow the same order, and qDBusRegisterMetaType() needs both.
QDBusArgument &operator<<(QDBusArgument &argument, const NotificationImage &image)
{
    argument.beginStructure();
    argument << image.width << image.height << image.rowStride << image.hasAlpha << image.bitsPerSample
             << image.channels << image.pixels;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, NotificationImage &image)
{
    argument.beginStructure();
    argument >> image.width >> image.height >> image.rowStride >> image.hasAlpha >> image.bitsPerSample
        >> image.channels >> image.pixels;
    argument.endStructure();
    return argument;
}

} // namespace
} // namespace velmora::im

// The macro has to stand at global scope, hence the namespaces closed above and opened again
// below.
Q_DECLARE_METATYPE(velmora::im::NotificationImage)

namespace velmora::im {
namespace {

std::optional<NotificationImage> imageOf(const QByteArray &encoded)
{
    if (encoded.isEmpty())
        return std::nullopt;
    QImage image = QImage::fromData(encoded);
    if (image.isNull())
        return std::nullopt;
    // Only shrinks: 192 by 96 becomes 96 by 48, while a picture already within 96 by 96 keeps its
    // size.
    if (image.width() > kAvatarSide || image.height() > kAvatarSide)
        image = image.scaled(kAvatarSide, kAvatarSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Four bytes per pixel in the order red, green, blue, alpha, which is what the defaults of
    // NotificationImage announce. A row of 96 pixels then takes 384 bytes.
    image = image.convertToFormat(QImage::Format_RGBA8888);
    NotificationImage data;
    data.width = image.width();
    data.height = image.height();
    data.rowStride = int(image.bytesPerLine());
    data.pixels = QByteArray(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes());
    return data;
}

// Waits for a call's answer; the watcher's signal comes once.
QCoro::Task<QDBusMessage> answerOf(QDBusPendingCall call)
{
    QDBusPendingCallWatcher watcher(call);
    if (!watcher.isFinished())
        co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    // An error answer is returned like any other message, so callers look at its type().
    co_return watcher.reply();
}

// initialize() looks for a service and turns the platform on; until then show() and cancel()
// throw. show() records the service's id for ours and the payload under the service's id, and the
// two signal slots read and clear these records when the user taps or the notification goes away.
class DesktopPlatform final : public QObject, public LocalNotificationPlatform
{
    Q_OBJECT
public:
    explicit DesktopPlatform(QDBusConnection connection)
        : m_bus(std::move(connection))
    {
        qDBusRegisterMetaType<NotificationImage>();
    }

    QCoro::Task<> initialize(TapAction onTap) override
    {
        // The object may be destroyed while a call is under way, so the guard is tested after each
        // wait before a member is touched.
        const auto self = navigation::ownerGuard(this);
        m_onTap = std::move(onTap);
        if (!m_bus.isConnected()) {
            log::write(u"im", u"notifications_unavailable", {{QStringLiteral("reason"), "no session bus"}});
            co_return;
        }
        const QDBusMessage owner = co_await answerOf(m_bus.asyncCall(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner")) << kService));
        if (!self)
            co_return;
        bool running = owner.type() == QDBusMessage::ReplyMessage && owner.arguments().value(0).toBool();
        // A service that is not running yet may still be startable: the bus launches an
        // activatable one when the first call reaches it, here GetCapabilities.
        if (!running) {
            const QDBusMessage activatable = co_await answerOf(m_bus.asyncCall(QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListActivatableNames"))));
            if (!self)
                co_return;
            running = activatable.type() == QDBusMessage::ReplyMessage
                && activatable.arguments().value(0).toStringList().contains(kService);
        }
        if (!running) {
            log::write(u"im", u"notifications_unavailable", {{QStringLiteral("reason"), "no notification service"}});
            co_return;
        }
        const QDBusMessage capabilities =
            co_await answerOf(m_bus.asyncCall(QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                                              QStringLiteral("GetCapabilities"))));
        if (!self)
            co_return;
        const QStringList offered = capabilities.arguments().value(0).toStringList();
        m_bodyMarkup = offered.contains(QStringLiteral("body-markup"));
        // The slots are found by their text signatures, which must match both the declarations
        // below and the signal arguments.
        m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                      SLOT(onActionInvoked(uint, QString)));
        m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                      SLOT(onNotificationClosed(uint, uint)));
        // Set last, so nothing is shown before the signals that report taps and closings are
        // connected.
        m_available = true;
    }

    QCoro::Task<> show(LocalNotification notification) override
    {
        if (!m_available)
            throw unavailable();
        const auto self = navigation::ownerGuard(this);
        // Texts from people are plain text; a service that reads markup gets them escaped.
        QString body = notification.subtitle ? *notification.subtitle + QLatin1Char('\n') + notification.body
                                             : notification.body;
        if (m_bodyMarkup)
            body = body.toHtmlEscaped();
        QVariantMap hints;
        hints.insert(QStringLiteral("category"), notification.callInvite ? QStringLiteral("call.incoming")
                                                                          : QStringLiteral("im.received"));
        hints.insert(QStringLiteral("sound-name"), notification.callInvite ? QStringLiteral("phone-incoming-call")
                                                                            : QStringLiteral("message-new-instant"));
        // The specification wants this hint as a byte, hence uchar; a plain int would be sent as
        // another type. The value 2 is its critical level.
        if (notification.callInvite)
            hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(2)));
        if (const auto image = imageOf(notification.avatar))
            hints.insert(QStringLiteral("image-data"), QVariant::fromValue(*image));
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
        // The argument types must match Notify exactly, hence the unsigned id and qint32. An id of
        // 0 asks for a new notification, an earlier one replaces it: if our id 7 was answered with
        // 42, the next show of 7 sends 42. The actions are pairs of key and label, and -1 leaves
        // the expiry to the service.
        call << QGuiApplication::applicationDisplayName() << m_serverIds.value(notification.id, 0u) << QString()
             << notification.title << body << QStringList({kDefaultAction, QStringLiteral("打开")}) << hints
             << qint32(-1);
        const QDBusMessage answer = co_await answerOf(m_bus.asyncCall(call));
        if (!self)
            co_return;
        if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty())
            throw platform::PlatformException(QStringLiteral("notification-failed"), answer.errorMessage());
        const uint serverId = answer.arguments().value(0).toUInt();
        m_serverIds.insert(notification.id, serverId);
        m_payloads.insert(serverId, notification.payload);
    }

    QCoro::Task<> cancel(int id) override
    {
        if (!m_available)
            throw unavailable();
        const auto serverId = m_serverIds.constFind(id);
        if (serverId == m_serverIds.cend())
            co_return; // not shown in this run, or already closed
        // The records are left in place here: the service's closing signal removes them. After the
        // wait no member is used, so there is no guard.
        const QDBusMessage answer = co_await answerOf(m_bus.asyncCall(
            QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CloseNotification"))
            << *serverId));
        if (answer.type() != QDBusMessage::ReplyMessage)
            throw platform::PlatformException(QStringLiteral("notification-failed"), answer.errorMessage());
    }

private Q_SLOTS:
    void onActionInvoked(uint serverId, const QString &action)
    {
        // The service's signals may also concern notifications of other programs; an id without a
        // payload here is dropped.
        if (action != kDefaultAction || !m_payloads.contains(serverId) || !m_onTap)
            return;
        const QJsonDocument payload = QJsonDocument::fromJson(m_payloads.value(serverId).toUtf8());
        if (!payload.isObject())
            return;
        // Qt does not support exceptions leaving a slot, so a failing tap handler is logged here.
        try {
            m_onTap(payload.object());
        } catch (const std::exception &error) {
            log::write(u"im", u"notification_tap_failed", {{QStringLiteral("error"), error.what()}});
        }
    }

    void onNotificationClosed(uint serverId, uint)
    {
        m_payloads.remove(serverId);
        // The map is keyed by our id, so the entry is searched by value. Once it is gone, showing
        // the same id again sends 0 and creates a new notification.
        for (auto it = m_serverIds.begin(); it != m_serverIds.end();) {
            if (it.value() == serverId)
                it = m_serverIds.erase(it);
            else
                ++it;
        }
    }

private:
    QDBusConnection m_bus;
    TapAction m_onTap;
    bool m_available = false;
    bool m_bodyMarkup = false;
    QHash<int, uint> m_serverIds; // our id to the service's
    QHash<uint, QString> m_payloads; // the service's id to the payload
};

} // namespace

std::unique_ptr<LocalNotificationPlatform> createUnavailableLocalNotificationPlatform()
{
    return std::make_unique<UnavailablePlatform>();
}

std::unique_ptr<LocalNotificationPlatform> createDesktopLocalNotificationPlatform()
{
    // Connecting does not throw when there is no bus; initialize() checks the connection.
    return std::make_unique<DesktopPlatform>(QDBusConnection::sessionBus());
}

} // namespace velmora::im

#include "desktop_local_notification_platform.moc"
