#pragma once

// The signed-in user as the conversation screen sees them: their id and their replay store.

#include "features/im/data/im_replay_store.h"

#include "core/state/provider_container.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace velmora::im {

// The id of the signed-in profile's current value; none while it is loading, failed or signed out.
std::optional<qint64> imSignedInUserId(state::ProviderContainer &container);

// The signed-in user's message cache and outbox; none without a known user.
std::optional<ImReplayStore> imSignedInReplayStore(state::ProviderContainer &container);

// The same, once the profile has settled (at once when it has). Never throws.
QCoro::Task<std::optional<ImReplayStore>> imSettledReplayStore(state::ProviderContainer &container);

} // namespace velmora::im
