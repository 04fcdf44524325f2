#pragma once

#include <QString>
#include <QStringView>

namespace velmora::webrtc {

enum class SfuClientSignalingPhase {
    idle,
    awaitingRemoteAnswerAfterLocalOffer,
    stable,
};

// "SfuClientSignalingPhase." followed by the value's name.
QString toString(SfuClientSignalingPhase phase);

// Follows the client's side of the offer/answer exchange so that an answer that no local offer waits for
// can be recognised and dropped.
class SfuClientSignalingPhaseTracker
{
public:
    void onLocalOfferSent();
    void onRemoteAnswerApplied();

    // True for an "answer" (exact case) that arrives while stable with no local offer pending.
    bool isStaleAnswer(QStringView type) const;

    void reset();

    SfuClientSignalingPhase phase() const { return m_phase; }
    int pendingLocalOffers() const { return m_pendingLocalOffers; }

private:
    SfuClientSignalingPhase m_phase = SfuClientSignalingPhase::idle;
    int m_pendingLocalOffers = 0;
};

} // namespace velmora::webrtc
