/*
 * Builds the shared page registry and the screen router and ties the router to the account
 * session. The resolver reads the session from the container whenever a location is resolved, so
 * the router holds no copy of it. A session change queues a refresh, which runs the redirect with
 * the new value. The container is captured by reference and must outlive the router.
 */
#include "app/app_router_provider.h"

#include "app/app_pages.h"
#include "app/main_shell_navigation.h"

#include <QPointer>

namespace velmora::app {

SessionState sessionStateOf(const state::AsyncValue<auth::AuthSession> &session)
{
    // Loading is tested first, so a session being read again counts as loading even if it still
    // holds a token.
    if (session.isLoading())
        return SessionState::loading;
    return auth::isSignedIn(session) ? SessionState::signedIn : SessionState::signedOut;
}

const state::Provider<std::shared_ptr<const navigation::PageRegistry>> appPageRegistryProvider([](state::Ref) {
    auto registry = std::make_shared<navigation::PageRegistry>();
    registerFeaturePages(*registry);
    return std::shared_ptr<const navigation::PageRegistry>(std::move(registry));
});

namespace {

std::shared_ptr<navigation::AppRouter> buildAppRouter(state::Ref ref)
{
    state::ProviderContainer &container = ref.container();
    auto router = std::make_shared<navigation::AppRouter>(
        makeAppRouteResolver([&container] { return sessionStateOf(container.read(auth::authSessionProvider)); }),
        QString(kInitialLocation));
    router->addObserver(&MainShellDuplicateRouteObserver::instance());

    // Every change of the session (not the subscription itself) runs the redirect again, after the
    // change has been told to everyone else.
    ref.listen(auth::authSessionProvider, [guard = QPointer<navigation::AppRouter>(router.get())](const auto &) {
        if (guard)
            QMetaObject::invokeMethod(guard.data(), &navigation::AppRouter::refresh, Qt::QueuedConnection);
    });
    return router;
}

} // namespace

const state::Provider<std::shared_ptr<navigation::AppRouter>> appRouterProvider(buildAppRouter);

} // namespace velmora::app
