#pragma once

// The application's route table: every screen's location, in match order, with the session redirect.
// Pure: resolving a location builds no page, so the whole table is testable without widgets.

#include "core/navigation/route_resolver.h"

#include <QLatin1StringView>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace velmora::app {

inline constexpr QLatin1StringView kInitialLocation{"/splash"};

// Route names of the main tabs, which MainShellDuplicateRouteObserver keeps from stacking.
inline constexpr std::array<QLatin1StringView, 5> kMainTabRouteNames{
    QLatin1StringView("home"), QLatin1StringView("matching"), QLatin1StringView("imWorkspace"),
    QLatin1StringView("meetingHub"), QLatin1StringView("evidence")};

// The account session as the redirect sees it.
enum class SessionState {
    loading,   // the stored token has not been read yet (or is being read again)
    signedOut, // no token, an empty one, or a failed read
    signedIn,  // a non-empty access token
};

// Where a navigation to `matchedPath` (a path without its query) goes instead, or none.
std::optional<QString> appSessionRedirect(SessionState session, const QString &matchedPath);

// The 61 routes in match order, each with its typed page inputs (route_args/).
const std::vector<navigation::RouteDef> &appRouteDefs();

// The table with the session redirect in front; `session` is asked on every resolution.
navigation::RouteResolver makeAppRouteResolver(std::function<SessionState()> session);

// A decimal integer, optionally signed, blanks around it ignored; none when the text is not one or
// does not fit 64 bits.
std::optional<qint64> parseRouteInt(const QString &text);

} // namespace velmora::app
