#pragma once

// The one way to reload the conversation list (and what goes with it) from anywhere in the client.

#include "core/state/provider_container.h"

#include <chrono>

namespace velmora::im {

// The pause between reloads while requests keep coming.
inline constexpr std::chrono::milliseconds kImListReloadSpacing{100};

// Reloads the conversation list after the current turn. Requests from anywhere (events, actions,
// screens) are coalesced: one reload at once, and requests made while it loads make one more reload
// kImListReloadSpacing after it has loaded; the last reload always starts after the last request.
void imReloadConversationList(state::ProviderContainer &container);

} // namespace velmora::im
