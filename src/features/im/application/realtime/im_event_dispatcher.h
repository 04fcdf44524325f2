#pragma once

#include "core/state/providers.h"

#include <QJsonObject>

#include <memory>

namespace velmora::im {

// Applies one realtime event {"event", "data"} to the client's IM state: the session kick, presence,
// incoming calls, the conversation list, the message pages, the group and friend lists, and the alert.
// Each "connected" (a new or renewed connection) reloads the conversation list, which catches up on
// what was sent while the socket was away.
// Work that must wait for the current turn is deferred and skipped once `life` has expired (the
// container it belongs to is gone). A field of an unexpected JSON type throws JsonReadError and leaves
// the event half-applied at most up to that field.
void imDispatchRealtimeEvent(state::ProviderContainer &container, const QJsonObject &event,
                             std::weak_ptr<void> life = {});

// Adds "conversation_title" and "sender_name" to a created message's data from the loaded conversation
// list and group detail, unless the data already names a chat or a sender.
void imEnrichMessageCreated(state::ProviderContainer &container, QJsonObject &data);

// Kept alive by the root view for the life of the application: it clears presence while signed out,
// takes presence from each loaded conversation list, and dispatches every event of imRealtimeProvider.
extern const state::Provider<int> imRealtimeBootstrapProvider;

} // namespace velmora::im
