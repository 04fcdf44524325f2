#pragma once

#include <QStringView>
#include <QtGlobal>

#include <optional>

namespace velmora::webrtc {

// Drops inbound SDP that was replayed or overtaken: an offer or an answer is accepted only when its revision
// is above the last one accepted of the same type. Offers and answers are counted separately.
class SfuInboundRevisionGuard
{
public:
    static constexpr qint64 kInitialRevision = -2147483647;

    // `type` is compared exactly ("answer", "offer"); other types and a missing revision are always accepted
    // and leave the guard unchanged.
    bool acceptRevision(QStringView type, std::optional<qint64> revision);

    void reset();

private:
    qint64 m_lastAcceptedAnswerRevision = kInitialRevision;
    qint64 m_lastAcceptedOfferRevision = kInitialRevision;
};

} // namespace velmora::webrtc
