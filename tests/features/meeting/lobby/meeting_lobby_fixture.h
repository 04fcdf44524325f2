#pragma once

// The meeting lobby's pages in the whole client against the local test service, signed in as alice:
// rooms made straight on the service by any seeded user, the requests the client sent, the modal on
// top, and pictures for the documentation.

#include "features/screens/screens_harness.h"

#include "features/meeting/data/meeting_repository.h"
#include "features/meeting/in_call/meeting_in_call_page.h"

#include "core/async/fire_and_forget.h"
#include "core/network/http_client.h"
#include "design_system/components/modal_host.h"
#include "l10n/active_localization.h"
#include "support/test_service_suite.h"

#include <QDir>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>

namespace velmora::meeting {

class MeetingLobbyFixture : public velmora::testing::TestServiceSuite
{
protected:
    void SetUp() override
    {
        TestServiceSuite::SetUp();
        aliceToken = velmora::testing::waitFor(
            service->login(QStringLiteral("alice"), QString::fromLatin1(velmora::testing::kAlice.password)));
    }

    static l10n::AppLocale chinese() { return l10n::AppLocale::parse(u"zh-CN"); }
    static l10n::AppLocale english() { return l10n::AppLocale::parse(u"en-US"); }

    velmora::testing::ScreensOptions signedIn(QList<l10n::AppLocale> locales = {chinese()}) const
    {
        velmora::testing::ScreensOptions options;
        options.platformLocales = locales;
        options.secureValues.insert(QStringLiteral("access_token"), aliceToken);
        return options;
    }

    // The repository of a seeded user, straight to the service.
    static MeetingRepository repositoryOf(const velmora::testing::SeedUser &user)
    {
        network::HttpClientOptions options;
        options.baseUrl = service->baseUrl();
        const QString token = velmora::testing::waitFor(
            service->login(QString::fromLatin1(user.userName), QString::fromLatin1(user.password)));
        options.defaultHeaders.append({"Authorization", "Bearer " + token.toLatin1()});
        return MeetingRepository(network::HttpClient::create(options));
    }

    // A video room titled "周会", then a clean request log.
    static MeetingRoom createRoom(const velmora::testing::SeedUser &host, std::optional<QString> password,
                                  const QString &policy = QStringLiteral("public_password"), QList<qint64> invitees = {})
    {
        MeetingRoom room = velmora::testing::waitFor(repositoryOf(host).createRoom(
            invitees, policy, QStringLiteral("video"), password, QStringLiteral("周会"), false));
        velmora::testing::waitFor(service->clearRequests());
        return room;
    }

    // The requests sent with `method` to `path` (a path ending in it, for a suffix).
    static QList<velmora::testing::RecordedRequest> sent(const QByteArray &method, const QString &pathEnd)
    {
        QList<velmora::testing::RecordedRequest> found;
        for (const velmora::testing::RecordedRequest &request : velmora::testing::waitFor(service->requests())) {
            if (request.method == method && request.path.endsWith(pathEnd))
                found.append(request);
        }
        return found;
    }
    static QJsonObject bodyOf(const velmora::testing::RecordedRequest &request)
    {
        return QJsonDocument::fromJson(request.body).object();
    }

    // Pushes `location` once the client is past its start.
    static void openAt(velmora::testing::ScreensHarness &h, const QString &location, std::any extra = {})
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return h.routeName() == u"home"; }, 5000)) << h.routeName().toStdString();
        async::fireAndForget(h.router().push(location, std::move(extra)), "test");
    }

    // The content of the modal on top once it is the one named `name`; null (and a failure) otherwise.
    static QWidget *waitForModal(velmora::testing::ScreensHarness &h, const QString &name)
    {
        design::ModalHost *host = h.app()->modalHost();
        QWidget *found = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                found = host->count() > 0 && host->topContent()->objectName() == name ? host->topContent() : nullptr;
                return found != nullptr;
            },
            5000))
            << "no " << name.toStdString();
        return found;
    }

    template<typename T = QWidget>
    static T *inModal(QWidget *modal, const QString &name)
    {
        T *widget = modal ? modal->findChild<T *>(name) : nullptr;
        EXPECT_NE(widget, nullptr) << "no " << name.toStdString();
        return widget;
    }

    // The record the in-meeting page on top was opened with (a failure when it is not on top).
    static const MeetingInCallRouteArgs &inCallArgs(velmora::testing::ScreensHarness &h)
    {
        static const MeetingInCallRouteArgs none;
        auto *page = h.pageAs<MeetingInCallPage>();
        EXPECT_NE(page, nullptr);
        return page ? page->args() : none;
    }

    // Leaves a picture of the window in $VELMORA_SCREENSHOT_DIR when that is set; under Xvfb with the
    // xcb platform it is what the X server shows (docs/screenshots/meeting/):
    //   xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb VELMORA_SCREENSHOT_DIR=<dir>
    //       build/tests/features/meeting/lobby/meeting_lobby_tests --gtest_filter=*Pictures*
    static void saveScreenshot(velmora::testing::ScreensHarness &h, const QString &name)
    {
        const QString dir = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QTest::qWait(800); // the slide in and the last paint
        QWidget *window = h.entry->window();
        const QPixmap shot = QGuiApplication::platformName() == u"xcb" ? window->screen()->grabWindow(window->winId())
                                                                         : window->grab();
        ASSERT_TRUE(shot.save(QDir(dir).filePath(name)));
    }

    QString aliceToken;
};

} // namespace velmora::meeting
