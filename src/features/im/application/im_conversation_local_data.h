#pragma once

// What this machine keeps of a conversation for the signed-in user: its message cache and outbox.

#include "core/state/provider_container.h"

#include <QCoro/QCoroTask>

namespace velmora::im {

// Removes the signed-in user's message cache and outbox of a conversation (after its history was
// cleared, so that opening it again shows none of the cleared messages, sent or unsent). Waits for the
// profile when it is loading; does nothing without a user. Never throws: a file that cannot be
// removed is logged.
QCoro::Task<> imClearConversationLocalData(state::ProviderContainer &container, qint64 conversationId);

} // namespace velmora::im
