#pragma once

// Deferring a change of state past the current turn for state that outlives the page that changed it
// (a list to reload after the page that acted has closed). Built on async::defer (core/async/deferral.h).

#include "core/state/provider_container.h"

#include <functional>

namespace velmora::state {

// Runs `action` on the container on the next turn unless the container has ended by then.
void defer(ProviderContainer &container, std::function<void(ProviderContainer &)> action);

} // namespace velmora::state
