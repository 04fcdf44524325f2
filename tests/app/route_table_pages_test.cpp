#include "app/app_pages.h"
#include "app/app_routes.h"
#include "core/navigation/page_registry.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace velmora::app {
namespace {

// The routes whose pages are still being built: they show the stand-in until their feature registers
// a page. Take a route off the list in the change that gives it its page.
const QSet<QString> kRoutesStillStandingIn = {
};

// Walks the whole route table: every route with a page of its own has a registered builder, so none
// of them shows the stand-in (the factory builds a RouteStandInPage exactly for routes without one).
TEST(RouteTablePagesTest, NoRouteShowsAStandIn)
{
    navigation::PageRegistry registry;
    registerFeaturePages(registry);
    QStringList standingIn;
    QSet<QString> listedButBuilt = kRoutesStillStandingIn;
    QSet<QString> names;
    for (const navigation::RouteDef &route : appRouteDefs()) {
        names.insert(route.name);
        if (route.redirect)
            continue; // it only sends the user on
        const bool built = bool(registry.find(route.name));
        if (built)
            continue;
        listedButBuilt.remove(route.name);
        if (!kRoutesStillStandingIn.contains(route.name))
            standingIn.append(route.pattern + u" ("_s + route.name + u")"_s);
    }
    EXPECT_TRUE(standingIn.isEmpty()) << "stand-ins: " << standingIn.join(u", "_s).toStdString();
    for (const QString &name : std::as_const(listedButBuilt)) {
        ADD_FAILURE() << name.toStdString()
                      << (names.contains(name) ? " has its page now: take it off the list" : " is no route");
    }
}

} // namespace
} // namespace velmora::app
