#include "app/app_pages.h"
#include "app/app_routes.h"
#include "app/main_shell_navigation.h"
#include "core/async/fire_and_forget.h"
#include "core/navigation/app_router.h"
#include "core/navigation/navigator_view.h"
#include "core/navigation/route_args/im_route_args.h"
#include "core/state/provider_container.h"
#include "design_system/components/styled_label.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace velmora::app {
namespace {

using navigation::AppRouter;
using navigation::NavigatorView;

// The application's table (signed in) shown by a navigator view with the stand-in pages.
class AppNavigationTest : public ::testing::Test
{
protected:
    AppNavigationTest()
        : router(makeAppRouteResolver([] { return SessionState::signedIn; }), "/")
        , view(router, makeAppPageFactory(container, std::make_shared<navigation::PageRegistry>()))
    {
        view.resize(414, 736);
    }

    // Bottom of the stack first: "/" with "/meeting" pushed on it reads {"/", "/meeting"}.
    QStringList paths() const
    {
        QStringList result;
        for (const auto *entry : router.entries())
            result.append(entry->location);
        return result;
    }

    QStringList labelTexts() const
    {
        QStringList texts;
        for (auto *label : view.currentPage()->findChildren<design::StyledLabel *>())
            texts.append(label->text());
        return texts;
    }

    // The order of these three matters: the view is built from the router and a factory made with
    // the container, so it comes last and is destroyed first.
    state::ProviderContainer container;
    AppRouter router;
    NavigatorView view;
};

TEST_F(AppNavigationTest, MainShellPushSkipsTheLocationAlreadyShown)
{
    MainShellNavigation::push(view.currentPage(), "");
    MainShellNavigation::push(view.currentPage(), "/");
    EXPECT_EQ(paths(), QStringList{"/"});

    MainShellNavigation::push(view.currentPage(), "/meeting");
    EXPECT_EQ(paths(), (QStringList{"/", "/meeting"}));
    MainShellNavigation::push(view.currentPage(), "/meeting");
    EXPECT_EQ(paths(), (QStringList{"/", "/meeting"}));

    // The skip looks at the page on top, not at the whole stack: "/" already lies at the bottom,
    // yet a second one is added because "/meeting" is showing.
    MainShellNavigation::push(view.currentPage(), "");
    EXPECT_EQ(paths(), (QStringList{"/", "/meeting", "/"}));
}

TEST_F(AppNavigationTest, MainShellPushFromAClosedPageDoesNothing)
{
    navigation::Page *page = view.currentPage();
    router.go("/im"); // closes the home page
    MainShellNavigation::push(page, "/meeting");
    MainShellNavigation::push(nullptr, "/meeting");
    EXPECT_EQ(paths(), QStringList{"/im"});
}

TEST_F(AppNavigationTest, DuplicateMainTabIsPoppedAfterTheTurn)
{
    router.addObserver(&MainShellDuplicateRouteObserver::instance());

    async::fireAndForget(router.push("/"), "test");
    EXPECT_EQ(paths(), (QStringList{"/", "/"})); // until the turn ends
    QCoreApplication::processEvents();
    EXPECT_EQ(paths(), QStringList{"/"});

    async::fireAndForget(router.push("/settings"), "test");
    async::fireAndForget(router.push("/settings"), "test"); // not a main tab: both stay
    // The newer of the two goes: what remains below is "/evidence", without the query.
    async::fireAndForget(router.push("/evidence"), "test");
    async::fireAndForget(router.push("/evidence?tab=2"), "test"); // same route name
    QCoreApplication::processEvents();
    EXPECT_EQ(paths(), (QStringList{"/", "/settings", "/settings", "/evidence"}));

    async::fireAndForget(router.push("/im"), "test");
    async::fireAndForget(router.push("/meeting"), "test"); // different tabs: both stay
    QCoreApplication::processEvents();
    // Four entries were left above, and these two make six.
    EXPECT_EQ(router.depth(), 6);
    router.removeObserver(&MainShellDuplicateRouteObserver::instance());
}

TEST_F(AppNavigationTest, RoutesWithoutAPageShowStandInsAndErrors)
{
    router.go("/contracts/archive");
    auto *standIn = qobject_cast<RouteStandInPage *>(view.currentPage());
    ASSERT_NE(standIn, nullptr);
    EXPECT_EQ(standIn->routeName(), "contractArchive");
    EXPECT_TRUE(labelTexts().contains("contractArchive"));

    router.go("/im/rtc-call"); // no record
    EXPECT_NE(qobject_cast<InvalidCallParametersPage *>(view.currentPage()), nullptr);
    EXPECT_EQ(labelTexts(), QStringList{"通话参数无效（需有效 SFU 会话）"});

    router.go("/nowhere");
    EXPECT_NE(qobject_cast<RouteErrorPage *>(view.currentPage()), nullptr);
    EXPECT_TRUE(labelTexts().contains("no routes for location: /nowhere"));
}

TEST_F(AppNavigationTest, RegisteredBuildersReceiveTheTypedInputs)
{
    auto registry = std::make_shared<navigation::PageRegistry>();
    QString seenTitle;
    registry->add("imChat", [&seenTitle](const navigation::RouteMatch &match, state::ProviderContainer &c) {
        seenTitle = navigation::routeArgs<im::ImChatRouteArgs>(match).title;
        return new RouteStandInPage(c, "chat page");
    });
    registry->add("imWorkspace", [](const navigation::RouteMatch &, state::ProviderContainer &) {
        return static_cast<navigation::Page *>(nullptr); // a builder that fails falls back to the stand-in
    });
    // Both views follow the one router, so each go() below also changes the fixture's own view.
    NavigatorView registered(router, makeAppPageFactory(container, registry));

    router.go("/im/chat/3?title=Team");
    EXPECT_EQ(seenTitle, "Team");
    EXPECT_EQ(qobject_cast<RouteStandInPage *>(registered.currentPage())->routeName(), "chat page");
    router.go("/im");
    EXPECT_EQ(qobject_cast<RouteStandInPage *>(registered.currentPage())->routeName(), "imWorkspace");
}

} // namespace
} // namespace velmora::app
