#pragma once

#include "features/im/content/call_log_content.h"

#include <QCoro/QCoroTask>

namespace velmora::state {
class ProviderContainer;
}

namespace velmora::im {

// Writes one "call_log" message of how a call ended into the conversation (nothing for an id below 1),
// then reloads that conversation's messages and the conversation list. A failure of the post reaches
// the caller before anything is reloaded.
QCoro::Task<> imSendCallLog(state::ProviderContainer &container, qint64 conversationId, ImCallLogEnd end, bool video,
                            qint64 durationSec = 0);

} // namespace velmora::im
