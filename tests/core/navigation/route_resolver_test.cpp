#include "core/navigation/route_location.h"
#include "core/navigation/route_resolver.h"

#include <gtest/gtest.h>

namespace velmora::navigation {
namespace {

TEST(RouteLocationTest, SplitsPathAndDecodedQuery)
{
    struct Case
    {
        QString location;
        QString path;
        QString canonical;
        QueryItems query;
    };
    const Case cases[] = {
        {"/", "/", "/", {}},
        {"", "/", "/", {}},
        {"im", "/im", "/im", {}},
        {"/im/", "/im", "/im", {}},
        {"/im//", "/im", "/im", {}},
        {"/im?", "/im", "/im", {}},
        {"/im#top", "/im", "/im", {}},
        {"/im/chat/5?title=A+B%20C&anchor=7#x", "/im/chat/5", "/im/chat/5?title=A+B%20C&anchor=7",
         {{"title", "A B C"}, {"anchor", "7"}}},
        {"/x?%E8%81%8A=%E5%A4%A9", "/x", "/x?%E8%81%8A=%E5%A4%A9", {{"聊", "天"}}},
        // A key without "=" has an empty value; an element without a key is dropped.
        {"/x?flag&=v&&k=", "/x", "/x?flag&=v&&k=", {{"flag", ""}, {"k", ""}}},
        // A malformed escape is kept as written.
        {"/x?t=100%&u=%zz", "/x", "/x?t=100%&u=%zz", {{"t", "100%"}, {"u", "%zz"}}},
    };
    for (const Case &c : cases) {
        const RouteLocation parsed = RouteLocation::parse(c.location);
        EXPECT_EQ(parsed.path, c.path) << c.location.toStdString();
        EXPECT_EQ(parsed.toString(), c.canonical) << c.location.toStdString();
        EXPECT_EQ(parsed.queryItems, c.query) << c.location.toStdString();
    }
}

TEST(RouteLocationTest, LastValueOfARepeatedKeyWins)
{
    const RouteLocation parsed = RouteLocation::parse("/x?mode=audio&mode=video");
    EXPECT_EQ(parsed.queryValue("mode"), QString("video"));
    EXPECT_EQ(parsed.queryValue("missing"), std::nullopt);
}

TEST(RouteLocationTest, BuiltLocationsReadBackUnchanged)
{
    const QueryItems query = {{"code", "123 456"}, {"t", "会议 & more=+"}, {"e", ""}};
    const QString location = buildLocation("/meeting/invite", query);
    EXPECT_EQ(location, "/meeting/invite?code=123+456&t=%E4%BC%9A%E8%AE%AE+%26+more%3D%2B&e=");
    EXPECT_EQ(RouteLocation::parse(location).queryItems, query);
    EXPECT_EQ(buildLocation("/meeting/invite", {}), "/meeting/invite");
}

TEST(RouteLocationTest, PathComponentsDecodeToleratingMalformedEscapes)
{
    EXPECT_EQ(decodePathComponent("a%20b"), "a b");
    EXPECT_EQ(decodePathComponent("a+b"), "a+b");
    EXPECT_EQ(decodePathComponent("100%"), "100%");
    EXPECT_EQ(decodePathComponent("%ff"), "%ff"); // not UTF-8
    EXPECT_EQ(decodeQueryComponent("a+b"), "a b");
}

TEST(RoutePatternTest, MatchesWholeSegmentsAndDecodesParameters)
{
    EXPECT_EQ(matchRoutePattern("/", "/"), (QHash<QString, QString>{}));
    EXPECT_FALSE(matchRoutePattern("/", "/im"));
    EXPECT_FALSE(matchRoutePattern("/im", "/IM")); // case matters
    EXPECT_FALSE(matchRoutePattern("/im/chat/:id", "/im/chat"));
    EXPECT_FALSE(matchRoutePattern("/im/chat/:id", "/im/chat/5/search"));
    EXPECT_EQ(matchRoutePattern("/im/chat/:id/search", "/im/chat/a%2Fb/search"),
              (QHash<QString, QString>{{"id", "a/b"}}));
    EXPECT_EQ(matchRoutePattern("/a/:x/:y", "/a/1/2"), (QHash<QString, QString>{{"x", "1"}, {"y", "2"}}));
}

RouteDef plainRoute(const QString &pattern, const QString &name)
{
    return RouteDef{pattern, name, {}, {}, {}};
}

TEST(RouteResolverTest, FirstMatchingRouteInTableOrderWins)
{
    const RouteResolver resolver({plainRoute("/a/:id", "param"), plainRoute("/a/b", "literal")});
    EXPECT_EQ(resolver.resolve("/a/b").match.name, "param");
    const RouteResolver reversed({plainRoute("/a/b", "literal"), plainRoute("/a/:id", "param")});
    EXPECT_EQ(reversed.resolve("/a/b").match.name, "literal");
    EXPECT_EQ(reversed.resolve("/a/c").match.pathParam("id"), "c");
}

TEST(RouteResolverTest, UnknownLocationIsNotFound)
{
    const RouteResolver resolver({plainRoute("/", "home")});
    const RouteResolution resolution = resolver.resolve("/nowhere?x=1");
    EXPECT_EQ(resolution.kind, RouteResolution::Kind::notFound);
    EXPECT_EQ(resolution.location, "/nowhere?x=1");
    EXPECT_TRUE(resolution.error.contains("/nowhere"));
}

TEST(RouteResolverTest, FollowsAtMostFiveRedirectsInARow)
{
    // /r0 -> /r1 -> ... -> /r6; a route /rN redirects to /r(N+1) while N < its limit.
    auto tableWithChain = [](int hops) {
        std::vector<RouteDef> routes;
        RouteDef route = plainRoute("/r/:n", "chain");
        route.redirect = [hops](const RouteMatch &match) -> std::optional<QString> {
            const int n = match.pathParam("n").toInt();
            if (n >= hops)
                return std::nullopt;
            return QStringLiteral("/r/%1").arg(n + 1);
        };
        routes.push_back(route);
        return RouteResolver(routes);
    };

    const RouteResolution five = tableWithChain(5).resolve("/r/0");
    ASSERT_TRUE(five.isMatched());
    EXPECT_EQ(five.match.location, "/r/5");
    EXPECT_EQ(five.redirectChain.size(), 5);

    const RouteResolution six = tableWithChain(6).resolve("/r/0");
    EXPECT_EQ(six.kind, RouteResolution::Kind::redirectLimit);
    EXPECT_FALSE(six.error.isEmpty());

    // A redirect loop ends at the limit too, instead of spinning.
    RouteDef loop = plainRoute("/loop/:n", "loop");
    loop.redirect = [](const RouteMatch &match) -> std::optional<QString> {
        return match.pathParam("n") == "a" ? "/loop/b" : "/loop/a";
    };
    EXPECT_EQ(RouteResolver({loop}).resolve("/loop/a").kind, RouteResolution::Kind::redirectLimit);
}

TEST(RouteResolverTest, TopRedirectRunsFirstAndCountsTowardTheLimit)
{
    std::vector<RouteDef> routes = {plainRoute("/login", "login"), plainRoute("/short/:code", "short"),
                                    plainRoute("/landing", "landing"), plainRoute("/secret", "secret")};
    routes[1].redirect = [](const RouteMatch &match) -> std::optional<QString> {
        return "/landing?code=" + match.pathParam("code");
    };
    QStringList seen;
    const RouteResolver resolver(routes, [&seen](const RouteMatch &match) -> std::optional<QString> {
        seen.append(match.path);
        if (match.path == "/secret")
            return QStringLiteral("/login");
        return std::nullopt;
    });

    const RouteResolution viaShort = resolver.resolve("/short/42", QString("kept"));
    ASSERT_TRUE(viaShort.isMatched());
    EXPECT_EQ(viaShort.match.location, "/landing?code=42");
    EXPECT_EQ(std::any_cast<QString>(viaShort.match.extra), "kept"); // the extra survives redirects
    EXPECT_EQ(seen, (QStringList{"/short/42", "/landing"}));

    EXPECT_EQ(resolver.resolve("/secret").match.name, "login");
    // A redirect to the location itself is no redirect.
    const RouteResolver selfRedirect({plainRoute("/x", "x")},
                                     [](const RouteMatch &) -> std::optional<QString> { return "/x/"; });
    EXPECT_TRUE(selfRedirect.resolve("/x").isMatched());
}

TEST(RouteResolverTest, ArgsAndPageKeyComeFromTheRoute)
{
    RouteDef route = plainRoute("/item/:id", "item");
    route.parseArgs = [](const RouteMatch &match) -> std::any { return match.pathParam("id").toInt() * 2; };
    route.pageKey = [](const RouteMatch &match) { return "item_" + match.pathParam("id"); };
    const RouteResolver resolver({route, plainRoute("/plain", "plain")});

    const RouteMatch item = resolver.resolve("/item/21").match;
    EXPECT_EQ(std::any_cast<int>(item.args), 42);
    EXPECT_EQ(item.pageKey, "item_21");

    const RouteMatch plain = resolver.resolve("/plain?q=1").match;
    EXPECT_FALSE(plain.args.has_value());
    EXPECT_EQ(plain.pageKey, "/plain");
}

} // namespace
} // namespace velmora::navigation
