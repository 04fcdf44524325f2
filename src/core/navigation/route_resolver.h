#pragma once

#include "core/navigation/route_location.h"

#include <QHash>
#include <QString>

#include <any>
#include <functional>
#include <optional>
#include <vector>

namespace velmora::navigation {

struct RouteDef;

// One location matched to its route: what a page builder reads.
struct RouteMatch
{
    QString location;    // the canonical location navigated to, query included
    QString path;        // the matched path, without the query (what redirects test)
    QString pattern;     // the route's path pattern
    QString name;        // the route's name
    int routeIndex = -1; // position of the route in the table
    QHash<QString, QString> pathParams; // percent-decoded
    RouteLocation parsed;               // path and decoded query parameters
    std::any extra;                     // the argument record given with the navigation, untouched
    std::any args;                      // the route's typed page inputs (RouteDef::parseArgs)
    QString pageKey;                    // identity of the page built for this match

    std::optional<QString> queryValue(const QString &key) const { return parsed.queryValue(key); }
    QString pathParam(const QString &key) const { return pathParams.value(key); }
};

// A redirect gives the location to go to instead, or none to stay.
using RouteRedirect = std::function<std::optional<QString>(const RouteMatch &)>;

// One entry of a flat route table. Segments of the pattern that begin with ":" are path parameters
// (one non-empty segment each).
struct RouteDef
{
    QString pattern;
    QString name;
    // Turns the match (path and query parameters, extra) into the typed inputs of the route's page.
    // Pure and never failing: wrong or missing values fall back to defaults. Empty: no inputs.
    std::function<std::any(const RouteMatch &)> parseArgs;
    // A route-level redirect (a route without a page of its own).
    RouteRedirect redirect;
    // The page's identity; empty: the matched path.
    std::function<QString(const RouteMatch &)> pageKey;
};

struct RouteResolution
{
    enum class Kind {
        matched,
        notFound,      // no route matches the location
        redirectLimit, // more redirects in a row than the limit allows
    };
    Kind kind = Kind::notFound;
    RouteMatch match;           // kind == matched
    QString location;           // the location where resolution ended (the unmatched one for notFound)
    QStringList redirectChain;  // every location redirected to, in order
    QString error;              // a short description for the error screen

    bool isMatched() const { return kind == Kind::matched; }
};

// Matches locations against a flat route table in order and applies the redirects: first the
// table-wide redirect, then the matched route's own; a redirect target is matched again from the top,
// at most `redirectLimit` times in a row. The extra travels unchanged through redirects.
class RouteResolver
{
public:
    static constexpr int kDefaultRedirectLimit = 5;

    explicit RouteResolver(std::vector<RouteDef> routes, RouteRedirect topRedirect = {},
                           int redirectLimit = kDefaultRedirectLimit);

    RouteResolution resolve(const QString &location, const std::any &extra = {}) const;
    // Matching alone: no redirects, no argument parsing.
    std::optional<RouteMatch> match(const QString &location, const std::any &extra = {}) const;

    const std::vector<RouteDef> &routes() const { return m_routes; }

private:
    std::vector<RouteDef> m_routes;
    RouteRedirect m_topRedirect;
    int m_redirectLimit;
};

// Matches one path against one pattern; the decoded path parameters, or none.
std::optional<QHash<QString, QString>> matchRoutePattern(const QString &pattern, const QString &path);

} // namespace velmora::navigation
