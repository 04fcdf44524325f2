#pragma once

#include "core/state/providers.h"

namespace velmora::platform {

// Where the application stands: in front and used (resumed), shown but not in use (inactive), its
// window hidden or minimised (hidden), or suspended by the system (paused).
enum class AppLifecycleState { resumed, inactive, hidden, paused };

// The current state, kept by the root view's lifecycle layer; resumed until it says otherwise.
extern const state::StateProvider<AppLifecycleState> appLifecycleStateProvider;

} // namespace velmora::platform
