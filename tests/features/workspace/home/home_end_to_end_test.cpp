#include "design_system/components/app_bottom_nav_bar.h"
#include "features/screens/screens_harness.h"
#include "features/workspace/home/home_page.h"
#include "support/test_service_suite.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace vt = velmora::testing;

namespace velmora::workspace {
namespace {

class HomeEndToEndTest : public vt::TestServiceSuite
{
protected:
    vt::ScreensOptions signedInAsAlice(QList<l10n::AppLocale> locales = {l10n::AppLocale::parse(u"zh-CN")}) const
    {
        vt::ScreensOptions options;
        options.platformLocales = std::move(locales);
        options.secureValues.insert(u"access_token"_s,
                                    vt::waitFor(service->login(u"alice"_s, QString::fromLatin1(vt::kAlice.password))));
        return options;
    }
};

// Alice's seeded workspace has two unread in her chat with bob and two in the group: 58 and 43 more
// make 60 + 45.
TEST_F(HomeEndToEndTest, TheBadgeSumsTheServiceListAndFollowsNewMessages)
{
    vt::waitFor(service->appendImMessages(vt::kBob.id, vt::kAliceBobChat, 58, u"stock %1"_s));
    vt::waitFor(service->appendImMessages(vt::kCarol.id, vt::kProductGroup, 43, u"update %1"_s));
    vt::ScreensHarness h(*service, signedInAsAlice());
    ASSERT_TRUE(h.waitForRoute(u"home"_s));
    auto *home = h.pageAs<HomePage>();
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([home] { return home->unreadTotal() == 105; }, 10000)) << home->unreadTotal();
    EXPECT_EQ(home->bottomNav()->imBadgeText(), u"99+");

    // A "message_created" event on the socket patches the list, and the badge follows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return vt::waitFor(service->openImSockets(vt::kAlice.id)) > 0; }, 10000));
    vt::waitFor(service->sendImMessageAs(vt::kBob.id, vt::kAliceBobChat, u"one more"_s));
    ASSERT_TRUE(QTest::qWaitFor([home] { return home->unreadTotal() == 106; }, 10000)) << home->unreadTotal();
    EXPECT_EQ(home->bottomNav()->imBadgeText(), u"99+");
}

// With VELMORA_SCREENSHOT_DIR set (under Xvfb), saves the home page in both languages.
TEST_F(HomeEndToEndTest, ScreenshotsInBothLanguages)
{
    const QString dir = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "VELMORA_SCREENSHOT_DIR is not set";
    const struct
    {
        const char *locale;
        const char *file;
    } shots[] = {{"zh-CN", "home-zh"}, {"en-US", "home-en"}};
    for (const auto &shot : shots) {
        vt::ScreensHarness h(*service, signedInAsAlice({l10n::AppLocale::parse(QString::fromLatin1(shot.locale))}));
        ASSERT_TRUE(h.waitForRoute(u"home"_s));
        auto *home = h.pageAs<HomePage>();
        ASSERT_TRUE(QTest::qWaitFor([home] { return home->unreadTotal() == 4; }, 10000));
        QTest::qWait(800); // the slide in and the last paint
        QWidget *window = h.entry->window();
        const QPixmap picture = QGuiApplication::platformName() == u"xcb"_s
                                    ? window->screen()->grabWindow(window->winId())
                                    : window->grab();
        ASSERT_TRUE(picture.save(QDir(dir).filePath(QString::fromLatin1(shot.file) + u".png"_s)));
        // And the end of the column, scrolled clear of the bottom navigation.
        QScrollBar *scroll = home->scrollArea()->verticalScrollBar();
        scroll->setValue(scroll->maximum());
        QTest::qWait(300);
        const QPixmap end = QGuiApplication::platformName() == u"xcb"_s
                                ? window->screen()->grabWindow(window->winId())
                                : window->grab();
        ASSERT_TRUE(end.save(QDir(dir).filePath(QString::fromLatin1(shot.file) + u"-end.png"_s)));
    }
}

} // namespace
} // namespace velmora::workspace
