#pragma once

// Waiting for a chat session to be quiet, before checking what it did not do.

#include "features/im/application/im_state_providers.h"
#include "features/im/application/im_state_test_context.h"
#include "features/im/chat/im_chat_read_marks.h"
#include "features/im/chat/im_chat_session.h"
#include "features/im/chat/im_chat_timeline.h"

namespace velmora::testing {

// True once `chat` is quiet: its work for later turns has run, no reload or read mark of it is under way
// or asked for, and its followed page has its answer. Every request it made has then been counted, so a
// count checked next cannot grow by a late one.
inline bool settleChat(state::ProviderContainer &container, const im::ImChatSession &chat)
{
    if (!runQueuedTurns())
        return false;
    const auto &page = im::imMessagesProvider(chat.conversationId());
    return eventually([&] {
        return !chat.timeline()->isReloading() && !chat.readMarks()->isMarking()
               && (!container.isAlive(page) || !container.read(page).isLoading());
    });
}

} // namespace velmora::testing
