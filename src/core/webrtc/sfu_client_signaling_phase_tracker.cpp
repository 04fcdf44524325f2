/*
 * Counts local offers against applied answers and derives the phase from the count. Owners call in
 * on each offer sent and each answer applied, and ask isStaleAnswer() before applying an answer.
 */
#include "core/webrtc/sfu_client_signaling_phase_tracker.h"

namespace velmora::webrtc {

QString toString(SfuClientSignalingPhase phase)
{
    switch (phase) {
    case SfuClientSignalingPhase::idle:
        return QStringLiteral("SfuClientSignalingPhase.idle");
    case SfuClientSignalingPhase::awaitingRemoteAnswerAfterLocalOffer:
        return QStringLiteral("SfuClientSignalingPhase.awaitingRemoteAnswerAfterLocalOffer");
    case SfuClientSignalingPhase::stable:
        return QStringLiteral("SfuClientSignalingPhase.stable");
    }
    return QStringLiteral("SfuClientSignalingPhase.idle");
}

void SfuClientSignalingPhaseTracker::onLocalOfferSent()
{
    ++m_pendingLocalOffers;
    m_phase = SfuClientSignalingPhase::awaitingRemoteAnswerAfterLocalOffer;
}

void SfuClientSignalingPhaseTracker::onRemoteAnswerApplied()
{
    // The guard keeps an answer without an offer from driving the count below zero. After two
    // offers, the first answer leaves 1 pending and the phase waiting; the second reaches 0 and
    // stable.
    if (m_pendingLocalOffers > 0)
        --m_pendingLocalOffers;
    if (m_pendingLocalOffers <= 0) {
        m_pendingLocalOffers = 0;
        m_phase = SfuClientSignalingPhase::stable;
    }
}

bool SfuClientSignalingPhaseTracker::isStaleAnswer(QStringView type) const
{
    // An answer that arrives while idle is not stale: only the stable phase marks it so.
    return type == u"answer" && m_phase == SfuClientSignalingPhase::stable && m_pendingLocalOffers == 0;
}

void SfuClientSignalingPhaseTracker::reset()
{
    m_phase = SfuClientSignalingPhase::idle;
    m_pendingLocalOffers = 0;
}

} // namespace velmora::webrtc
