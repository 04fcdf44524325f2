#pragma once

#include "app/app_routes.h"
#include "core/navigation/app_router.h"
#include "core/navigation/page_registry.h"
#include "core/state/providers.h"
#include "features/auth/application/auth_session.h"

#include <memory>

namespace velmora::app {

// How the redirect sees an account session value: loading while it loads (also when loading again),
// signed in with a non-empty access token, signed out otherwise (none, empty, or a failed read).
SessionState sessionStateOf(const state::AsyncValue<auth::AuthSession> &session);

// The page builders of every route (features register theirs in registerFeaturePages).
extern const state::Provider<std::shared_ptr<const navigation::PageRegistry>> appPageRegistryProvider;

// The screen router, created on first read and kept: starts at "/splash", redirects by the account
// session and runs the redirect again after every change of the session, pops duplicate main tabs.
// Code outside any page (push navigation, accepting a call) navigates through it.
extern const state::Provider<std::shared_ptr<navigation::AppRouter>> appRouterProvider;

} // namespace velmora::app
