// Remote media of the meeting peer: the peer connection's track events, handled one at a time, give each
// member (named by the SFU's stream id "591u<user id>") a stream, and every remote audio track joins the
// local mix "meeting_remote_mix" that the speaker switch turns on and off.

#include "features/meeting/application/meeting_sfu_peer.h"

#include "core/async/fire_and_forget.h"
#include "core/log/log.h"
#include "core/webrtc/set_media_stream_track_enabled_safe.h"

#include <QRegularExpression>

namespace velmora::meeting {
namespace {

// The user id of an SFU stream id "591u<user id>", or 0.
qint64 userIdOfStream(const QString &streamId)
{
    static const QRegularExpression pattern(QStringLiteral("^591u(\\d{1,18})$"));
    const QRegularExpressionMatch match = pattern.match(streamId);
    return match.hasMatch() ? match.captured(1).toLongLong() : 0;
}

bool receives(const webrtc::RtpTransceiverPtr &transceiver)
{
    if (!transceiver)
        return true;
    const std::optional<webrtc::TransceiverDirection> direction = transceiver->currentDirection();
    return !direction || *direction == webrtc::TransceiverDirection::sendRecv
           || *direction == webrtc::TransceiverDirection::recvOnly;
}

} // namespace

void MeetingSfuPeer::onTrack(webrtc::TrackEvent event)
{
    if (_disposed || !event.track)
        return;
    m_trackEvents.push_back(std::move(event));
    if (!m_trackEventsPumping) {
        m_trackEventsPumping = true;
        async::fireAndForget(pumpTrackEvents(), "meeting_sfu_tracks");
    }
}

QCoro::Task<> MeetingSfuPeer::pumpTrackEvents()
{
    auto keep = shared_from_this();
    while (!m_trackEvents.empty() && !_disposed) {
        const webrtc::TrackEvent event = std::move(m_trackEvents.front());
        m_trackEvents.pop_front();
        try {
            acceptRemoteTrack(event);
        } catch (const std::exception &failure) {
            log::write(kLogArea, u"remote_track_failed", {{"error", failure.what()}});
        }
    }
    m_trackEventsPumping = false;
    co_return;
}

void MeetingSfuPeer::acceptRemoteTrack(const webrtc::TrackEvent &event)
{
    const QString trackId = event.track->id();
    qint64 userId = 0;
    webrtc::MediaStreamPtr stream;
    for (const webrtc::MediaStreamPtr &candidate : event.streams) {
        if (candidate && (userId = userIdOfStream(candidate->id())) > 0) {
            stream = candidate;
            break;
        }
    }
    if (userId <= 0 || userId == _localUserId) {
        log::write(kLogArea, u"remote_track_unresolved", {{"track", trackId}});
        return;
    }
    m_acceptedTrackEvents.insert(trackId, event);
    _seenRemoteTrackIds.insert(trackId);
    stream->addTrack(event.track);
    _remoteStreamsByUserId.insert(userId, stream);
    if (event.track->kind() == webrtc::MediaKind::audio)
        addToRemoteMix(event.track);
    notifyChanged();
}

void MeetingSfuPeer::addToRemoteMix(const webrtc::MediaStreamTrackPtr &track)
{
    if (!_remoteMixStream)
        _remoteMixStream = std::make_shared<webrtc::MediaStream>(QString::fromLatin1(kRemoteMixStreamId));
    if (!_remoteMixStream->addTrack(track))
        return;
    if (!_remoteMixOutputEnabled)
        async::fireAndForget(webrtc::setMediaStreamTrackEnabledSafe(m_plugin, *track, false), "meeting_sfu_speaker");
}

void MeetingSfuPeer::replayRemoteTracks()
{
    // The transport came back on the same transceivers: their tracks report no new event, so the members
    // whose tracks still receive are put back from what was accepted before the reset.
    std::vector<webrtc::TrackEvent> events;
    for (auto it = m_acceptedTrackEvents.begin(); it != m_acceptedTrackEvents.end();) {
        if (it->track->ended() || !receives(it->transceiver)) {
            it = m_acceptedTrackEvents.erase(it);
            continue;
        }
        events.push_back(*it);
        ++it;
    }
    for (webrtc::TrackEvent &event : events)
        onTrack(std::move(event));
}

} // namespace velmora::meeting

namespace velmora::meeting {

void MeetingSfuPeer::replayRemoteTracksAfterReset()
{
    if (!m_replayAfterReset || !live())
        return;
    m_replayAfterReset = false;
    replayRemoteTracks();
}

} // namespace velmora::meeting
