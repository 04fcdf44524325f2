/*
 * Keeps the recording ringer's log of start and stop requests in the order they arrive, and
 * defines the provider whose ringer comes from imMakeIncomingCallRing().
 */
#include "features/im/incoming_call/im_incoming_call_ring.h"

namespace velmora::im {

void ImRecordingCallRing::start(const QString &callId, state::ProviderContainer &, qint64 conversationId)
{
    m_requests.append({Request::Kind::start, callId, conversationId});
}

QCoro::Task<> ImRecordingCallRing::stop()
{
    m_requests.append({Request::Kind::stop, QString(), 0});
    co_return;
}

const state::StateProvider<std::shared_ptr<ImIncomingCallRing>> imIncomingCallRingProvider(
    [](state::Ref) -> std::shared_ptr<ImIncomingCallRing> { return imMakeIncomingCallRing(); });

} // namespace velmora::im
