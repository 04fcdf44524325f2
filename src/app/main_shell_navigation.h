#pragma once

#include "core/navigation/app_router.h"

#include <QString>

class QWidget;

namespace velmora::app {

// Opening the main areas (home, matching, IM, meetings, evidence) without stacking them twice.
class MainShellNavigation
{
public:
    MainShellNavigation() = delete;

    // Pushes `location` ("/" when empty) on the router of `context`, unless `context` is gone or
    // closed, or the router already shows that path ("/" also counts as shown when the current path
    // is empty). Returns at once; never fails.
    static void push(QWidget *context, const QString &location);
};

// Pops a main tab pushed right on top of itself, after the current turn: pushing "/" on "/" leaves
// one home page. The router's only observer, one for the process.
class MainShellDuplicateRouteObserver final : public navigation::RouteObserver
{
public:
    static MainShellDuplicateRouteObserver &instance();

    void didPush(navigation::AppRouter &router, const navigation::RouteEntry &route,
                 const navigation::RouteEntry *previous) override;

private:
    MainShellDuplicateRouteObserver() = default;
};

} // namespace velmora::app
