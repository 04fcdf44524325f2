// Every page a new user can open, in Chinese and in English, on the phone-sized window (414x736) that
// the client opens with: each text that the page's widgets expose shows whole, inside its box and the
// window, and overlaps no other. The whole client against the local test service, signed in as a seeded
// user. With VELMORA_SCREENSHOT_DIR set, a picture of every page in each language goes there.

#include "support/chat_client/chat_client.h"
#include "support/chat_client/event_loop_waits.h"
#include "support/test_service_suite.h"
#include "support/text_fit.h"

#include "app/velmorax_app.h"
#include "core/async/fire_and_forget.h"
#include "core/navigation/app_router.h"
#include "core/state/provider_container.h"
#include "design_system/components/modal_host.h"
#include "design_system/components/snack_bar_messenger.h"
#include "design_system/components/spinner.h"
#include "features/im/workspace/im_workspace_tabs.h"
#include "features/meeting/data/meeting_repository.h"
#include "l10n/locale_settings.h"

#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <functional>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace velmora::app {
namespace {

// Every page reachable from the home page, the settings and the main tabs, opened with records that the
// seeded service holds.
const char *const kPages[] = {
    "/",
    "/identity",
    "/negotiations",
    "/negotiations/demo-1/room",
    "/negotiations/demo-1/summary",
    "/contracts",
    "/contracts/generate",
    "/contracts/generate/review",
    "/contracts/edit",
    "/contracts/edit/clauses",
    "/contracts/verify/pending",
    "/contracts/verify/result",
    "/contracts/sign",
    "/contracts/signed-success",
    "/contracts/archive",
    "/matching",
    "/messages",
    "/help",
    "/profile",
    "/customers",
    "/resources",
    "/devices",
    "/support",
    "/evidence",
    "/evidence/records",
    "/evidence/detail/bundle-a-2044",
    "/finance",
    "/finance/contract/latest",
    "/finance/report",
    "/finance/portfolio",
    "/finance/assistant",
    "/settings",
    "/settings/legal/privacy",
    "/settings/legal/terms",
    "/settings/network-proxy",
    "/im",
    "/im/notifications",
    "/im/my-qr",
    "/im/add-friend",
    "/im/blocked-users",
    "/im/friend/1002",
    "/im/chat/101?title=Bob",
    "/im/chat/101/search?title=Bob",
    "/im/chat/103?title=%E4%BA%A7%E5%93%81%E8%AE%A8%E8%AE%BA%E7%BB%84",
    "/im/chat/103/group-manage?title=%E4%BA%A7%E5%93%81%E8%AE%A8%E8%AE%BA%E7%BB%84",
    "/im/chat/103/group-manage/announcement",
    "/im/chat/103/group-manage/album",
    "/im/chat/103/group-manage/folder",
    "/im/chat/103/group-manage/add-friends",
    "/im/join-group?conversation_id=103&inviter_user_id=1002",
    "/meeting",
    "/meeting/schedule",
    "/meeting/history",
    "/meeting/ended",
};

// "/im/chat/101?title=Bob" -> "im-chat-101".
QString pictureName(const QString &location)
{
    QString path = location.section(u'?', 0, 0).mid(1);
    if (path.isEmpty())
        path = QStringLiteral("home");
    return path.replace(u'/', u'-');
}

class PageTextFitTest : public testing::TestServiceSuite
{
protected:
    // Starts the client, signed in as a seeded user or, without one, on the sign-in page.
    void startClient(const QString &user)
    {
        testing::ChatClientOptions options;
        options.profileDir = profile.path();
        options.serviceUrl = service->baseUrl();
        options.user = user;
        options.password = user + QStringLiteral("-password");
        client = std::make_unique<testing::ChatClient>(options);
        testing::waitFor(client->start(), 30s);
    }
    void TearDown() override { client.reset(); }

    void useLanguage(l10n::AppLanguage language)
    {
        testing::waitFor(client->container().notifier(l10n::localeSettingsProvider).setLanguage(language));
    }

    // Opens `location` on top of the home page and waits until it has come in and shows no spinner.
    bool open(const QString &location)
    {
        navigation::AppRouter &router = client->app()->router();
        const qsizetype below = router.entries().size();
        async::fireAndForget(router.push(location), "test");
        const auto in = testing::waitFor(testing::waitUntil(
            [&] { return router.entries().size() > below || router.currentLocation() == location; }, 5s), 6s);
        if (!in)
            return false;
        // Settled: it has slid in and loaded, and nothing has spun for a while.
        int quiet = 0;
        for (int turn = 0; turn < 200 && quiet < 6; ++turn) {
            testing::waitFor(testing::pause(50ms));
            const auto spinners = client->app()->findChildren<design::Spinner *>();
            const bool spinning = std::any_of(spinners.begin(), spinners.end(),
                                              [](const design::Spinner *s) { return s->isVisible(); });
            quiet = spinning ? 0 : quiet + 1;
        }
        return quiet >= 6;
    }

    // Back to the first page.
    void backToFirst()
    {
        client->app()->modalHost()->dismissAll();
        navigation::AppRouter &router = client->app()->router();
        while (router.entries().size() > 1)
            router.pop();
        testing::waitFor(testing::waitUntil([&] { return router.entries().size() == 1; }, 5s));
    }

    // The window as `name`.png and, when the page scrolls, the whole of what scrolls as `name`-full.png.
    void savePictures(const QDir &dir, const QString &name)
    {
        client->app()->grab().save(dir.filePath(name + QStringLiteral(".png")));
        const QScrollArea *tallest = nullptr;
        for (const QScrollArea *area : client->app()->findChildren<QScrollArea *>()) {
            if (area->isVisible() && area->widget() && area->verticalScrollBar()->maximum() > 0
                && (!tallest || area->widget()->height() > tallest->widget()->height()))
                tallest = area;
        }
        if (tallest)
            tallest->widget()->grab().save(dir.filePath(name + QStringLiteral("-full.png")));
    }

    // Checks what the window shows of its texts now, as `what`, and saves its pictures when asked.
    void checkShown(const QString &what)
    {
        SCOPED_TRACE(what.toStdString());
        // A notice floats over the page for a while; it is no text of the page.
        client->app()->messenger()->hideCurrentSnackBar();
        const testing::TextFitReport report = testing::checkTextFit(client->app());
        EXPECT_TRUE(report.faults.isEmpty()) << report.faults.join(u'\n').toStdString();
        for (const QString &elided : report.elided)
            std::printf("[ elided   ] %s: %s\n", qPrintable(what), qPrintable(elided));
        if (const QString pictures = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR"); !pictures.isEmpty())
            savePictures(QDir(pictures), what);
    }

    // Clicks the shown widget of that object name and lets what it opens come in; false when none shows.
    bool tapNamed(const QString &name)
    {
        auto *target = client->app()->findChild<QWidget *>(name);
        if (!target || !target->isVisible())
            return false;
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        testing::waitFor(testing::pause(600ms));
        return true;
    }

    // Runs `check` in Chinese, then in English, with the language's tag.
    void inBothLanguages(const std::function<void(const QString &tag)> &check)
    {
        for (const auto &[language, tag] : {std::pair{l10n::AppLanguage::zh, "zh"}, std::pair{l10n::AppLanguage::en, "en"}}) {
            useLanguage(language);
            check(QString::fromLatin1(tag));
            backToFirst();
        }
    }

    // Opens each of `pages` in Chinese and in English and checks what it shows of its texts.
    void checkPages(const QStringList &pages)
    {
        inBothLanguages([&](const QString &tag) {
            for (const QString &location : pages) {
                ASSERT_TRUE(open(location)) << location.toStdString();
                checkShown(pictureName(location) + u'-' + tag);
                backToFirst();
            }
        });
    }

    // A meeting of her own, with a topic as long as people give them.
    meeting::MeetingRoom createMeeting()
    {
        return testing::waitFor(client->container().read(meeting::meetingRepositoryProvider).createRoom(
            {}, QStringLiteral("public_password"), QStringLiteral("video"), std::nullopt,
            QStringLiteral("Quarterly supplier review and contract renewal"), false));
    }

    QTemporaryDir profile;
    std::unique_ptr<testing::ChatClient> client;
};

TEST_F(PageTextFitTest, EveryPageOfASignedInUserShowsItsTextsWhole)
{
    startClient(QStringLiteral("alice"));
    QStringList pages;
    for (const char *page : kPages)
        pages.append(QString::fromUtf8(page));
    const meeting::MeetingRoom room = createMeeting();
    const QString topic = QString::fromUtf8(QUrl::toPercentEncoding(room.topic));
    pages.append(QStringLiteral("/meeting/prejoin?roomId=%1&code=%2&t=%3").arg(room.id).arg(room.roomCode, topic));
    // The invitation of her own meeting takes her into it (the in-meeting page stays, kept in the background).
    pages.append(QStringLiteral("/meeting/invite?code=%1&rid=%2").arg(room.roomCode).arg(room.id));
    checkPages(pages);
}

// The messages workspace's tabs: chats, contacts (friends and groups), discover and mine.
TEST_F(PageTextFitTest, EveryMessagesTabShowsItsTextsWhole)
{
    startClient(QStringLiteral("alice"));
    inBothLanguages([&](const QString &tag) {
        ASSERT_TRUE(open(QStringLiteral("/im")));
        auto *tabs = client->app()->findChild<im::ImWorkspaceTabBar *>();
        auto *view = client->app()->findChild<im::ImWorkspaceTabView *>();
        ASSERT_NE(tabs, nullptr);
        ASSERT_NE(view, nullptr);
        for (int tab = 1; tab < 4; ++tab) {
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tab).center());
            // The tab slides in for 250 ms, longer on a loaded machine; then its last paint.
            ASSERT_TRUE(testing::waitFor(
                testing::waitUntil([&] { return view->currentIndex() == tab && !view->isSliding(); }, 10s), 11s)
                            .has_value());
            testing::waitFor(testing::pause(300ms));
            checkShown(QStringLiteral("im-tab%1-%2").arg(tab).arg(tag));
        }
    });
}

// The sheets of the meeting hub: joining by number and the quick meeting's choices.
TEST_F(PageTextFitTest, EveryMeetingHubSheetShowsItsTextsWhole)
{
    startClient(QStringLiteral("alice"));
    inBothLanguages([&](const QString &tag) {
        for (const char *tile : {"meetingHubJoin", "meetingHubQuick"}) {
            ASSERT_TRUE(open(QStringLiteral("/meeting")));
            ASSERT_TRUE(tapNamed(QString::fromLatin1(tile))) << tile;
            checkShown(QStringLiteral("%1-%2").arg(QLatin1StringView(tile), tag));
            backToFirst();
        }
    });
}

// The sheets a person opens from the meeting's controls, in her own meeting.
TEST_F(PageTextFitTest, EveryInMeetingSheetShowsItsTextsWhole)
{
    startClient(QStringLiteral("alice"));
    const meeting::MeetingRoom room = createMeeting();
    inBothLanguages([&](const QString &tag) {
        ASSERT_TRUE(open(QStringLiteral("/meeting/invite?code=%1&rid=%2").arg(room.roomCode).arg(room.id)));
        tapNamed(QStringLiteral("confirmDialogConfirm"));
        for (const char *control : {"members", "invite", "more", "chat"}) {
            tapNamed(QStringLiteral("meetingControlsPeekBar"));
            ASSERT_TRUE(tapNamed(QStringLiteral("meetingControl:") + QLatin1StringView(control))) << control;
            checkShown(QStringLiteral("in-meeting-%1-%2").arg(QLatin1StringView(control), tag));
            client->app()->modalHost()->dismissAll();
            testing::waitFor(testing::pause(300ms));
        }
    });
}

TEST_F(PageTextFitTest, EveryPageBeforeSigningInShowsItsTextsWhole)
{
    startClient({});
    checkPages({QStringLiteral("/login"), QStringLiteral("/register"), QStringLiteral("/help")});
}

} // namespace
} // namespace velmora::app
