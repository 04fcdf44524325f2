#pragma once

#include <functional>

namespace velmora::state {

// Run a state change after the current event-loop turn, never synchronously, also while the window is
// hidden or minimised (no frame is needed). Nothing cancels a scheduled action: an action that belongs
// to a page checks that its page still lives. A failing action is caught and logged.
void scheduleSafeProviderUiUpdate(std::function<void()> action);

} // namespace velmora::state
