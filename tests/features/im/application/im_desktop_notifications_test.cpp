// The desktop notification platform against a notification server of the test's own, on the private
// session bus that ctest starts for this program (dbus-run-session).

#include "features/im/application/notifications/im_push_local_notifications.h"
#include "features/im/application/notifications/im_push_shown_ledger.h"
#include "features/im/application/notifications/local_notification_platform.h"

#include "core/platform/platform_exception.h"
#include "features/auth/auth_test_context.h"
#include "support/wait_for.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::im;
namespace vt = velmora::testing;

namespace {

// What a desktop notification server answers, with a record of every call.
class NotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // One received Notify call. It keeps only the arguments the tests check; the application name,
    // icon and timeout are dropped.
    struct Notified
    {
        uint replacesId;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
    };

    QList<Notified> notified;
    QList<uint> closed;
    // The id the next new notification gets. The tests rely on the start value: the first one
    // shown is 100, the second 101.
    uint nextId = 100;

public Q_SLOTS:
    // The parameter types fix the D-Bus signature of the call, so they must stay in step with what
    // the specification defines, including those without a name here.
    uint Notify(const QString &, uint replacesId, const QString &, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &hints, int)
    {
        notified.append({replacesId, summary, body, actions, hints});
        // As the specification asks, a replacement keeps its id: replacesId 100 answers 100 and
        // leaves nextId alone, while 0 uses up a new id.
        return replacesId ? replacesId : nextId++;
    }
    void CloseNotification(uint id)
    {
        closed.append(id);
        // The signal goes out before the call returns, as a real server may do. Reason 3 is the
        // specification's value for a notification closed by CloseNotification.
        Q_EMIT NotificationClosed(id, 3);
    }
    QStringList GetCapabilities() { return {QStringLiteral("body"), QStringLiteral("body-markup"), QStringLiteral("actions")}; }
    // The specification's four results are spread over the return value and the three non-const
    // references, which Qt D-Bus sends back as further output arguments.
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion)
    {
        vendor = QStringLiteral("test");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("test-server");
    }

Q_SIGNALS:
    void ActionInvoked(uint id, const QString &action);
    void NotificationClosed(uint id, uint reason);
};

// Runs the event loop until `done` or two seconds have passed.
bool spinUntil(const std::function<bool()> &done)
{
    // Handling events in slices of at most 20 ms lets bus messages arrive while the test waits.
    // The condition is tested before any waiting, so one that already holds returns at once.
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more, because the last slice may have fulfilled the condition just as the time
    // ran out.
    return done();
}

// Encodes a plain red square of the given side length as a PNG in memory, so the avatar in the
// test is a real image that can be decoded.
QByteArray pngOf(int side)
{
    QImage image(side, side, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, so it must be filled before it is saved.
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class DesktopNotificationsTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so without a session bus the
    // reason is printed once instead of a row of later errors.
    void SetUp() override
    {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run inside dbus-run-session";
    }

    // Puts the server on the bus under the service's name, on a connection of its own.
    void startServer()
    {
        serverBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("notification-server")));
        ASSERT_TRUE(serverBus->isConnected());
        // The object is exported before the service name is taken, so a client that sees the name
        // finds the object behind it. Slots and signals are both exported: the platform calls the
        // former and listens to the latter.
        ASSERT_TRUE(serverBus->registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                                              QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        ASSERT_TRUE(serverBus->registerService(QStringLiteral("org.freedesktop.Notifications")));
    }

    // Gives the service name back after a test that took it. The tests share one process and one
    // bus, and the test without a server asserts that nobody holds the name. A test that never
    // called startServer has a null serverBus and nothing to undo.
    void TearDown() override
    {
        if (serverBus) {
            serverBus->unregisterService(QStringLiteral("org.freedesktop.Notifications"));
            serverBus->unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
            // This removes the connection by name; it closes for good once serverBus, which still
            // refers to it, is destroyed with the fixture.
            QDBusConnection::disconnectFromBus(QStringLiteral("notification-server"));
        }
    }

    // Declared before serverBus and so destroyed after it: the exported object outlives the
    // fixture's hold on the connection.
    NotificationServer server;
    std::unique_ptr<QDBusConnection> serverBus;
};

// Follows one notification through its life and checks the translation between two sets of ids:
// the application's 942888755 and the 100 handed out by the server.
TEST_F(DesktopNotificationsTest, ShowsReplacesTapsAndWithdrawsThroughTheServer)
{
    startServer();
    const auto platform = createDesktopLocalNotificationPlatform();
    QList<QJsonObject> taps;
    vt::waitFor(platform->initialize([&taps](const QJsonObject &payload) { taps.append(payload); }));

    LocalNotification message;
    message.id = 942888755;
    message.title = QStringLiteral("Bob");
    message.subtitle = QStringLiteral("项目组");
    message.body = QStringLiteral("<b>hi</b> & bye");
    message.avatar = pngOf(300);
    message.payload = QStringLiteral(R"({"conversation_id":"1","type":"im_message"})");
    vt::waitFor(platform->show(message));
    ASSERT_EQ(server.notified.size(), 1);
    // A reference into the list, good only until the next Notify call appends to it. The checks
    // through it therefore all come before the second show; later ones index the list again.
    const NotificationServer::Notified &first = server.notified.first();
    EXPECT_EQ(first.replacesId, 0u);
    EXPECT_EQ(first.summary, "Bob");
    // The server reads markup, so text from people arrives escaped.
    EXPECT_EQ(first.body, "项目组\n&lt;b&gt;hi&lt;/b&gt; &amp; bye");
    // "default" is the action key the specification reserves for a click on the notification
    // itself, so without it a tap would not be reported.
    EXPECT_TRUE(first.actions.contains("default"));
    EXPECT_TRUE(first.hints.contains("image-data"));

    // The same id replaces the notification on screen.
    message.body = QStringLiteral("again");
    // Bytes that do not decode as an image cost the notification its picture, not its display: the
    // call still arrives, without the image hint.
    message.avatar = "not an image";
    vt::waitFor(platform->show(message));
    ASSERT_EQ(server.notified.size(), 2);
    // The platform must pass on the id the server returned for the first show, 100, and not the
    // application's own.
    EXPECT_EQ(server.notified.at(1).replacesId, 100u);
    EXPECT_FALSE(server.notified.at(1).hints.contains("image-data"));

    // The signal names the server's id, and the platform has to find the payload of the message
    // from it. It travels over the bus, so the tap arrives only after the event loop has run.
    Q_EMIT server.ActionInvoked(100, QStringLiteral("default"));
    ASSERT_TRUE(spinUntil([&] { return !taps.isEmpty(); }));
    EXPECT_EQ(taps.first().value("conversation_id"), "1");

    vt::waitFor(platform->cancel(942888755));
    EXPECT_EQ(server.closed, QList<uint>({100u}));
    // Withdrawing an id this run never showed asks nothing of the server.
    vt::waitFor(platform->cancel(5));
    EXPECT_EQ(server.closed.size(), 1);
}

// Runs the notifications front over the real desktop platform and the stored ledger, to show that
// the two together withdraw the message and leave the call alone.
TEST_F(DesktopNotificationsTest, RecordedMessageNotificationsAreWithdrawnOnReturn)
{
    startServer();
    vt::AuthTestContext context;
    // The lambda below holds this plain pointer. The context is declared before the front, so it
    // is destroyed after it and the pointer stays good.
    auto *container = &context.container;
    const auto notifications = std::make_shared<ImPushLocalNotifications>(
        createDesktopLocalNotificationPlatform(),
        [container]() -> QCoro::Task<std::shared_ptr<storage::PlatformPreferences>> {
            co_return co_await container->future(storage::platformPreferencesProvider);
        });
    vt::waitFor(notifications->init([](const QJsonObject &) {}));
    // The first notification, so the server numbers it 100; the call invite that follows gets 101.
    vt::waitFor(notifications->showFromFcmData({{"sender_name", "Carol"}, {"body", "hello"}}, {}, {}, 1802341982));
    vt::waitFor(notifications->showIncomingCallInvite("call-1", "Team", 3, 9, true, true));
    ASSERT_EQ(server.notified.size(), 2);
    EXPECT_EQ(server.notified.at(1).summary, "群视频通话");
    EXPECT_EQ(server.notified.at(1).body, "Team 邀请你通话");
    // The id is recorded after the notification is shown, on a later turn of the event loop.
    // Without this turn the ledger could still be empty when the withdrawal reads it.
    QCoreApplication::processEvents();

    vt::waitFor(notifications->cancelRecordedLocalNotificationsOnAppForeground());
    EXPECT_EQ(server.closed, QList<uint>({100u})); // the message; the call notification is not recorded
}

TEST_F(DesktopNotificationsTest, WithoutAServerItBehavesAsAPlatformWithoutNotifications)
{
    // A precondition: with a server on the bus the expectations below would turn around. It also
    // notices a name left behind by an earlier test or a bus that has its own server.
    ASSERT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered("org.freedesktop.Notifications"));
    const auto platform = createDesktopLocalNotificationPlatform();
    // Initialising succeeds without a server, so the application can start; the lack shows up as
    // an exception from show and cancel.
    EXPECT_NO_THROW(vt::waitFor(platform->initialize([](const QJsonObject &) {})));
    LocalNotification message;
    message.id = 1;
    message.title = QStringLiteral("x");
    EXPECT_THROW(vt::waitFor(platform->show(message)), platform::PlatformException);
    EXPECT_THROW(vt::waitFor(platform->cancel(1)), platform::PlatformException);

    const auto unavailable = createUnavailableLocalNotificationPlatform();
    EXPECT_NO_THROW(vt::waitFor(unavailable->initialize({})));
    EXPECT_THROW(vt::waitFor(unavailable->show(message)), platform::PlatformException);
}

} // namespace

#include "im_desktop_notifications_test.moc"
