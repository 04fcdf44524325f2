/*
 * Keeps the wanted set of members apart from the set last sent and the socket generation it went
 * out on. set() and later calls of sendIfDue() compare the two, so repeated calls on one socket
 * send nothing new.
 */
#include "features/meeting/application/meeting_shown_video.h"

#include "core/log/log.h"
#include "core/webrtc/sfu_peer_session.h"

#include <QJsonArray>

#include <algorithm>

namespace velmora::meeting {

MeetingShownVideo::MeetingShownVideo(std::shared_ptr<MeetingPeerMedia> media)
    : m_media(std::move(media))
{
}

QJsonObject MeetingShownVideo::frame(const QSet<qint64> &userIds)
{
    // A QSet has no fixed order; sorting makes {5, 2} go out as [2, 5].
    QList<qint64> sorted(userIds.cbegin(), userIds.cend());
    std::sort(sorted.begin(), sorted.end());
    QJsonArray ids;
    for (const qint64 userId : sorted)
        ids.append(userId);
    return {{QStringLiteral("type"), QStringLiteral("shown_video")}, {QStringLiteral("user_ids"), ids}};
}

void MeetingShownVideo::set(const QSet<qint64> &userIds)
{
    m_shown = userIds;
    sendIfDue();
}

void MeetingShownVideo::sendIfDue()
{
    if (!m_shown || !m_media->live() || !m_media->sfu)
        return;
    webrtc::SfuSignalingChannel &channel = m_media->sfu->channel();
    if (!channel.isOpen() || (m_sent == m_shown && m_sentOnGeneration == channel.generation()))
        return;
    if (!channel.send(frame(*m_shown)))
        return;
    // Recorded only after a successful send, so a failed one stays due for the next call.
    m_sent = m_shown;
    m_sentOnGeneration = channel.generation();
    log::write(MeetingPeerMedia::kLogArea, u"tx_shown_video", {{"members", m_shown->size()}});
}

} // namespace velmora::meeting
