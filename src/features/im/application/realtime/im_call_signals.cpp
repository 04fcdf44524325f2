#include "features/im/application/realtime/im_call_signals.h"

namespace velmora::im {

const state::Provider<std::shared_ptr<ImCallSignalListeners>> imCallSignalListenersProvider(
    [](state::Ref) { return std::make_shared<ImCallSignalListeners>(); });

realtime::Registration imListenToCallSignals(state::ProviderContainer &container, qint64 conversationId, QString callId,
                                             std::function<void(const ImCallSignal &)> listener)
{
    return container.read(imCallSignalListenersProvider)
        ->add([conversationId, callId = std::move(callId), listener = std::move(listener)](const ImCallSignal &signal) {
            if (signal.conversationId == conversationId && signal.callId == callId)
                listener(signal);
        });
}

} // namespace velmora::im
