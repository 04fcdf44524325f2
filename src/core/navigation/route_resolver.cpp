/*
 * Matches a location against the route table and follows redirects until a route holds, none fits
 * or the limit is passed. resolve() calls match() again for each target, with the same extra, and
 * asks the top redirect before the route's own. Arguments and page key are worked out only for the
 * route that is finally kept. Failures come back as a kind with an error text.
 */
#include "core/navigation/route_resolver.h"

namespace velmora::navigation {

std::optional<QHash<QString, QString>> matchRoutePattern(const QString &pattern, const QString &path)
{
    // Segments are compared by position, so the counts must agree: "/im/chat/:conversationId" fits
    // "/im/chat/5" but not "/im/chat/5/search".
    const auto patternSegments = QStringView(pattern).split(u'/');
    const auto pathSegments = QStringView(path).split(u'/');
    if (patternSegments.size() != pathSegments.size())
        return std::nullopt;
    QHash<QString, QString> params;
    for (qsizetype i = 0; i < patternSegments.size(); ++i) {
        const QStringView expected = patternSegments[i];
        const QStringView actual = pathSegments[i];
        if (expected.startsWith(u':')) {
            if (actual.isEmpty())
                return std::nullopt;
            // Decoded after the split, so "%2F" in a value adds no segment. Literal segments are
            // compared as written, still encoded.
            params.insert(expected.mid(1).toString(), decodePathComponent(actual.toString()));
        } else if (expected != actual) {
            return std::nullopt;
        }
    }
    return params;
}

RouteResolver::RouteResolver(std::vector<RouteDef> routes, RouteRedirect topRedirect, int redirectLimit)
    : m_routes(std::move(routes))
    , m_topRedirect(std::move(topRedirect))
    , m_redirectLimit(redirectLimit)
{
}

std::optional<RouteMatch> RouteResolver::match(const QString &location, const std::any &extra) const
{
    const RouteLocation parsed = RouteLocation::parse(location);
    // The first fitting route wins, so a literal route must stand before a parameter route that
    // would also accept its path.
    for (int i = 0; i < int(m_routes.size()); ++i) {
        const RouteDef &route = m_routes[size_t(i)];
        auto params = matchRoutePattern(route.pattern, parsed.path);
        if (!params)
            continue;
        RouteMatch match;
        match.location = parsed.toString();
        match.path = parsed.path;
        match.pattern = route.pattern;
        match.name = route.name;
        match.routeIndex = i;
        match.pathParams = std::move(*params);
        match.parsed = parsed;
        match.extra = extra;
        return match;
    }
    return std::nullopt;
}

RouteResolution RouteResolver::resolve(const QString &location, const std::any &extra) const
{
    RouteResolution resolution;
    QString current = location;
    for (;;) {
        auto matched = match(current, extra);
        if (!matched) {
            resolution.kind = RouteResolution::Kind::notFound;
            resolution.location = RouteLocation::parse(current).toString();
            resolution.error = QStringLiteral("no routes for location: %1").arg(resolution.location);
            return resolution;
        }
        const RouteDef &route = m_routes[size_t(matched->routeIndex)];

        std::optional<QString> target;
        if (m_topRedirect)
            target = m_topRedirect(*matched);
        // Both sides are compared in canonical form, so a target of "/login/" counts as staying on
        // "/login" and cannot start a loop.
        if (target && RouteLocation::parse(*target).toString() == matched->location)
            target.reset(); // a redirect to where we are is no redirect
        // Asked only when the top redirect leaves the location alone, so the top redirect takes
        // precedence.
        if (!target && route.redirect) {
            target = route.redirect(*matched);
            if (target && RouteLocation::parse(*target).toString() == matched->location)
                target.reset();
        }

        if (!target) {
            // parseArgs runs before pageKey, so a key function can read the typed arguments from
            // the match.
            if (route.parseArgs)
                matched->args = route.parseArgs(*matched);
            matched->pageKey = route.pageKey ? route.pageKey(*matched) : matched->path;
            resolution.kind = RouteResolution::Kind::matched;
            resolution.location = matched->location;
            resolution.match = std::move(*matched);
            return resolution;
        }

        resolution.redirectChain.append(*target);
        // With a limit of 5, five redirects are followed and the sixth ends the search. This is
        // what stops two routes that redirect to each other.
        if (resolution.redirectChain.size() > m_redirectLimit) {
            resolution.kind = RouteResolution::Kind::redirectLimit;
            resolution.location = matched->location;
            resolution.error = QStringLiteral("too many redirects: %1 -> %2")
                                   .arg(location, resolution.redirectChain.join(QStringLiteral(" -> ")));
            return resolution;
        }
        current = *target;
    }
}

} // namespace velmora::navigation
