#include "core/navigation/app_router.h"
#include "core/navigation/navigator_view.h"
#include "core/navigation/page.h"
#include "core/state/provider_container.h"
#include "support/wait_for.h"

#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

namespace velmora::navigation {
namespace {

RouteDef route(const QString &pattern, const QString &name)
{
    return RouteDef{pattern, name, {}, {}, {}};
}

// A small table whose redirect sends everything but "/login" there while `signedIn` is false.
class AppRouterTest : public ::testing::Test
{
protected:
    RouteResolver resolver()
    {
        return RouteResolver({route("/", "home"), route("/a", "a"), route("/b", "b"), route("/item/:id", "item"),
                              route("/login", "login")},
                             [this](const RouteMatch &match) -> std::optional<QString> {
                                 if (!signedIn && match.path != "/login")
                                     return QStringLiteral("/login");
                                 if (signedIn && match.path == "/login")
                                     return QStringLiteral("/");
                                 return std::nullopt;
                             });
    }

    QStringList locations(const AppRouter &router) const
    {
        QStringList result;
        for (const RouteEntry *entry : router.entries())
            result.append(entry->location);
        return result;
    }

    bool signedIn = true;
};

// Runs `task` to completion in the background and records its result.
struct PushOutcome
{
    bool done = false;
    std::any result;
};

std::shared_ptr<PushOutcome> track(QCoro::Task<std::any> task)
{
    auto outcome = std::make_shared<PushOutcome>();
    [](QCoro::Task<std::any> running, std::shared_ptr<PushOutcome> out) -> QCoro::Task<> {
        out->result = co_await std::move(running);
        out->done = true;
    }(std::move(task), outcome);
    return outcome;
}

TEST_F(AppRouterTest, StartsOnTheInitialLocationAfterItsRedirect)
{
    signedIn = false;
    AppRouter router(resolver(), "/a");
    EXPECT_EQ(locations(router), QStringList{"/login"});
    EXPECT_FALSE(router.canPop());
}

TEST_F(AppRouterTest, PushCompletesWithThePopResultThroughTheEventLoop)
{
    AppRouter router(resolver(), "/");
    auto outcome = track(router.push("/a?x=1", QString("extra")));
    EXPECT_EQ(locations(router), (QStringList{"/", "/a?x=1"}));
    EXPECT_EQ(std::any_cast<QString>(router.current().match.extra), "extra");
    EXPECT_TRUE(router.current().pushed);
    EXPECT_TRUE(router.canPop());

    EXPECT_TRUE(router.pop(42));
    EXPECT_FALSE(outcome->done); // not from inside pop()
    QCoreApplication::processEvents();
    ASSERT_TRUE(outcome->done);
    EXPECT_EQ(std::any_cast<int>(outcome->result), 42);
    EXPECT_EQ(locations(router), QStringList{"/"});

    // Awaiting directly works too.
    QTimer::singleShot(0, &router, [&router] { router.pop(QString("done")); });
    EXPECT_EQ(std::any_cast<QString>(testing::waitFor(router.push("/b"))), "done");
}

TEST_F(AppRouterTest, PopOfTheOnlyPageDoesNothing)
{
    AppRouter router(resolver(), "/");
    const quint64 id = router.current().id;
    int changes = 0;
    QObject::connect(&router, &AppRouter::stackChanged, [&changes] { ++changes; });
    EXPECT_FALSE(router.pop());
    EXPECT_EQ(router.current().id, id);
    EXPECT_EQ(changes, 0);
}

TEST_F(AppRouterTest, GoReplacesTheStackAndEndsWaitingPushesWithoutResult)
{
    AppRouter router(resolver(), "/");
    auto first = track(router.push("/a"));
    auto second = track(router.push("/b"));
    router.go("/item/7");
    EXPECT_EQ(locations(router), QStringList{"/item/7"});
    EXPECT_FALSE(router.current().pushed);
    QCoreApplication::processEvents();
    EXPECT_TRUE(first->done);
    EXPECT_TRUE(second->done);
    EXPECT_FALSE(first->result.has_value());
    EXPECT_FALSE(second->result.has_value());
}

TEST_F(AppRouterTest, PushReplacementTakesTheCurrentPagesPlace)
{
    AppRouter router(resolver(), "/");
    auto replaced = track(router.push("/a"));
    router.pushReplacement("/b");
    EXPECT_EQ(locations(router), (QStringList{"/", "/b"}));
    QCoreApplication::processEvents();
    EXPECT_TRUE(replaced->done);
    EXPECT_FALSE(replaced->result.has_value());
    router.pop();
    EXPECT_EQ(locations(router), QStringList{"/"});
}

TEST_F(AppRouterTest, NavigationsFollowRedirectsAndShowErrorsForUnknownLocations)
{
    AppRouter router(resolver(), "/");
    auto pushed = track(router.push("/login"));
    EXPECT_EQ(router.currentLocation(), "/"); // signed in: the login page redirects home
    EXPECT_EQ(router.depth(), 2);

    router.go("/missing?q=1");
    EXPECT_FALSE(router.current().isMatched());
    EXPECT_EQ(router.current().kind, RouteResolution::Kind::notFound);
    EXPECT_EQ(router.currentLocation(), "/missing?q=1");
    EXPECT_EQ(router.currentPath(), "/missing");
    EXPECT_TRUE(router.current().name().isEmpty());
}

TEST_F(AppRouterTest, RefreshRedirectsOnlyWhenTheRedirectSaysSo)
{
    AppRouter router(resolver(), "/a");
    auto pushed = track(router.push("/b"));
    const quint64 topId = router.current().id;

    router.refresh(); // nothing changed
    EXPECT_EQ(router.current().id, topId);
    EXPECT_EQ(router.depth(), 2);

    signedIn = false; // a sign-out: the whole stack gives way to the login page
    router.refresh();
    EXPECT_EQ(locations(router), QStringList{"/login"});
    QCoreApplication::processEvents();
    EXPECT_TRUE(pushed->done);

    signedIn = true;
    router.refresh();
    EXPECT_EQ(locations(router), QStringList{"/"});
}

TEST_F(AppRouterTest, EndingTheRouterEndsWaitingPushes)
{
    auto router = std::make_unique<AppRouter>(resolver(), "/");
    auto pushed = track(router->push("/a"));
    router.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(pushed->done);
    EXPECT_FALSE(pushed->result.has_value());
}

class RecordingObserver : public RouteObserver
{
public:
    void didPush(AppRouter &, const RouteEntry &route, const RouteEntry *previous) override
    {
        log.append(route.location + " over " + (previous ? previous->location : QStringLiteral("-")));
    }
    QStringList log;
};

TEST_F(AppRouterTest, ObserversHearEveryPageAddedOnTop)
{
    AppRouter router(resolver(), "/");
    RecordingObserver observer;
    router.addObserver(&observer);
    auto a = track(router.push("/a"));
    router.pushReplacement("/b");
    router.pop();
    router.go("/item/1");
    router.removeObserver(&observer);
    router.go("/");
    EXPECT_EQ(observer.log, (QStringList{"/a over /", "/b over /", "/item/1 over -"}));
}

// A page that counts how often it is built.
class TestPage : public Page
{
public:
    TestPage(state::ProviderContainer &container, QString location)
        : Page(container)
        , location(std::move(location))
    {
    }
    QString location;
};

TEST_F(AppRouterTest, NavigatorViewKeepsOnePagePerEntry)
{
    state::ProviderContainer container;
    AppRouter router(resolver(), "/");
    int built = 0;
    NavigatorView view(router, [&](const RouteEntry &entry) -> Page * {
        ++built;
        return new TestPage(container, entry.location);
    });
    view.resize(400, 700);
    view.show();

    ASSERT_EQ(view.pages().size(), 1);
    QPointer<Page> home = view.currentPage();
    EXPECT_EQ(home->property("routeName").toString(), "home");

    auto pushed = track(router.push("/a"));
    ASSERT_EQ(view.pages().size(), 2);
    QPointer<Page> a = view.currentPage();
    EXPECT_EQ(static_cast<TestPage *>(a.data())->location, "/a");
    EXPECT_TRUE(a->isVisible());
    EXPECT_FALSE(home->isVisible()); // below, alive, hidden
    EXPECT_EQ(built, 2);
    EXPECT_EQ(Navigator::of(a), &view);
    EXPECT_EQ(NavigatorView::routerOf(a), &router);
    EXPECT_TRUE(view.canPop());

    view.pop(); // as a top bar's back arrow does
    EXPECT_EQ(view.currentPage(), home.data());
    EXPECT_TRUE(home->isVisible());
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->isOpen()); // closed at once ...
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(a); // ... deleted on the next turn
    EXPECT_EQ(built, 2); // the page below was not built again

    router.go("/b");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(home);
    EXPECT_EQ(view.pages().size(), 1);
    EXPECT_EQ(view.currentPage()->property("routeLocation").toString(), "/b");
}

} // namespace
} // namespace velmora::navigation
