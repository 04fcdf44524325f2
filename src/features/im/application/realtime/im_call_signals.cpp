/*
 * Passes call signals to the listeners of the matching call and keeps the latest one, so a call
 * that registers just after it still hears it.
 */
#include "features/im/application/realtime/im_call_signals.h"

namespace velmora::im {

void ImCallSignals::handOn(const ImCallSignal &signal)
{
    // Stored before notifying, so a listen() made from inside a listener replays this signal, not
    // the previous one.
    m_last = signal;
    m_listeners.notify(signal);
}

realtime::Registration ImCallSignals::listen(qint64 conversationId, QString callId, Listener listener)
{
    const auto ofThisCall = [conversationId, callId](const ImCallSignal &signal) {
        return signal.conversationId == conversationId && signal.callId == callId;
    };
    realtime::Registration registration = m_listeners.add([ofThisCall, listener](const ImCallSignal &signal) {
        if (ofThisCall(signal))
            listener(signal);
    });
    if (m_last && ofThisCall(*m_last)) {
        // Copied, since the listener may lead to another handOn() that overwrites m_last while it
        // still reads the signal.
        const ImCallSignal last = *m_last;
        // Runs before the caller holds the registration.
        listener(last);
    }
    return registration;
}

const state::Provider<std::shared_ptr<ImCallSignals>> imCallSignalsProvider(
    [](state::Ref) { return std::make_shared<ImCallSignals>(); });

realtime::Registration imListenToCallSignals(state::ProviderContainer &container, qint64 conversationId, QString callId,
                                             ImCallSignals::Listener listener)
{
    return container.read(imCallSignalsProvider)->listen(conversationId, std::move(callId), std::move(listener));
}

} // namespace velmora::im
