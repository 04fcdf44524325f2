/*
 * Defines the lifecycle provider, whose initial value depends on no other provider.
 */
#include "core/platform/app_lifecycle_state.h"

namespace velmora::platform {

const state::StateProvider<AppLifecycleState> appLifecycleStateProvider(
    [](state::Ref) { return AppLifecycleState::resumed; });

} // namespace velmora::platform
