#pragma once

#include "core/state/provider_container.h"

namespace velmora::meeting {

// The signed-in user's id from the current profile; 0 when there is none.
qint64 meetingSignedInUserId(state::ProviderContainer &container);

} // namespace velmora::meeting
