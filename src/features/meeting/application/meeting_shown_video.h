#pragma once

#include "features/meeting/application/meeting_peer_media.h"

#include <QJsonObject>
#include <QSet>

#include <memory>
#include <optional>

namespace velmora::meeting {

// Which members' video the page shows, told to the SFU so that it forwards only theirs: the frame
// {"type": "shown_video", "user_ids": [...]} (the ids ascending; an empty list: no video at all). It goes out
// when the set changes and once on every socket (right behind the first offer of connect(), since the client's
// offer is the first frame on every socket, and after the first negotiation on a reopened one), since a new SFU
// session knows nothing of it. Never told a set, the peer sends nothing, and the SFU forwards every member's video
// as an SFU that does not know the frame does. Qt thread only.
class MeetingShownVideo
{
public:
    explicit MeetingShownVideo(std::shared_ptr<MeetingPeerMedia> media);

    static QJsonObject frame(const QSet<qint64> &userIds);

    // The set now; sent at once when a socket is open.
    void set(const QSet<qint64> &userIds);
    // Sends the set unless this socket has been told it already.
    void sendIfDue();

private:
    std::shared_ptr<MeetingPeerMedia> m_media;
    std::optional<QSet<qint64>> m_shown;
    std::optional<QSet<qint64>> m_sent;
    quint64 m_sentOnGeneration = 0;
};

} // namespace velmora::meeting
