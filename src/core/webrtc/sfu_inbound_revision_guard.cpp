/*
 * Filters inbound SDP by revision against one high-water mark per type, raised only on acceptance.
 */
#include "core/webrtc/sfu_inbound_revision_guard.h"

namespace velmora::webrtc {

bool SfuInboundRevisionGuard::acceptRevision(QStringView type, std::optional<qint64> revision)
{
    if (!revision)
        return true;
    qint64 *last = nullptr;
    if (type == u"answer")
        last = &m_lastAcceptedAnswerRevision;
    else if (type == u"offer")
        last = &m_lastAcceptedOfferRevision;
    else
        return true;
    // Equal counts as old: after 5, another 5 is refused and 6 passes.
    if (*revision <= *last)
        return false;
    *last = *revision;
    return true;
}

void SfuInboundRevisionGuard::reset()
{
    // Numbering that starts again at 1 is accepted after this.
    m_lastAcceptedAnswerRevision = kInitialRevision;
    m_lastAcceptedOfferRevision = kInitialRevision;
}

} // namespace velmora::webrtc
