/*
 * Posts the outcome of a call as a chat message under a fresh client message id, then refreshes
 * the views that show it. The container is held by reference across the wait, so it must outlive
 * the task.
 */
#include "features/im/application/call_engine/im_send_call_log.h"

#include "core/state/provider_container.h"
#include "features/im/application/im_list_refresh.h"
#include "features/im/application/im_state_providers.h"
#include "features/im/data/im_client_msg_id.h"
#include "features/im/data/im_repository.h"

namespace velmora::im {

QCoro::Task<> imSendCallLog(state::ProviderContainer &container, qint64 conversationId, ImCallLogEnd end, bool video,
                            qint64 durationSec)
{
    if (conversationId <= 0)
        co_return;
    const QString clientMsgId = QStringLiteral("cl_") + imNewClientMsgId();
    const ImRepository repository = container.read(imRepositoryProvider);
    auto sending = repository.sendMessage(conversationId, clientMsgId, imCallLogEncode(durationSec, end, video),
                                          QStringLiteral("call_log"));
    // The refresh must follow this wait, or the reload could miss the new message.
    co_await sending;
    container.invalidate(imMessagesProvider(conversationId));
    imReloadConversationList(container);
}

} // namespace velmora::im
