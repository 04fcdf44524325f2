#pragma once

#include "core/webrtc/media_stream.h"
#include "core/webrtc/peer_connection.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>

#include <deque>
#include <memory>
#include <optional>

namespace velmora::meeting {

struct MeetingPeerMedia;

// The meeting peer's remote media: the peer connection's track events, handled one at a time, give each
// member one stream. The member is the SFU's stream id "591u<user id>", else found through the mid cache,
// the single publisher and the SDP readers (meeting_sfu_sdp.h) over the descriptions of the last
// negotiation. A track seen before that comes again under another stream is on a media section that the
// SFU gave to another member (a newcomer takes the sections of one who left): it is taken as new, and its
// mid maps to the new member. Every remote audio track joins the local mix "meeting_remote_mix" that the
// speaker switch turns on and off. Qt thread only.
class MeetingRemoteMedia
{
public:
    static constexpr auto kRemoteMixStreamId = "meeting_remote_mix";
    // A track event repeated within this time is handled once; keys are forgotten after the second.
    static constexpr qint64 kDuplicateTrackWindowMs = 1200;
    static constexpr qint64 kRecentTrackKeyLifetimeMs = 2400;

    explicit MeetingRemoteMedia(std::shared_ptr<MeetingPeerMedia> media);

    // A remote-track event of the peer connection: queued, handled after the ones before it.
    void onTrack(webrtc::TrackEvent event);

    QMap<qint64, webrtc::MediaStreamPtr> streamsByUserId() const { return _remoteStreamsByUserId; }
    webrtc::MediaStreamPtr mixStream() const { return _remoteMixStream; }
    // The member whose stream holds the audio track `trackId`; 0 for none.
    qint64 userIdForAudioTrack(const QString &trackId) const;
    // The speaker: every remote audio track of the mix on or off; audio that joins later follows it.
    void setMixOutputEnabled(bool enabled);

    // A member the SFU says has left: her stream leaves the map, her audio the mix, and what was kept of
    // her tracks is forgotten, so that neither a recovery nor a late event brings her back. The SFU says it
    // again on every new socket while she is away: false for such a repeat, which changes nothing (until a
    // track of hers comes again).
    bool removeMember(qint64 userId);
    // Recovery: the members' streams and the mix are dropped; the tracks still received are put back
    // from their events after the next negotiation (replayAfterNegotiation).
    void resetForRecovery(const QString &reason);
    void replayAfterNegotiation();
    // dispose(): everything is forgotten and the mix's tracks stopped.
    void release();

private:
    void pump();
    void _onRemoteTrack(const webrtc::TrackEvent &event);
    bool _shouldSkipDuplicateRemoteTrack(const webrtc::TrackEvent &event);
    // The track was accepted under another stream than the event's: the SFU gave its media section to another
    // member's track (a newcomer's in place of one who left).
    bool takenByAnotherStream(const QString &trackKey, const webrtc::TrackEvent &event) const;
    void forgetTrack(const QString &trackKey);
    // Forgets the track's events of the duplicate window, so that the next one is taken however soon.
    void forgetRecentEventsOf(webrtc::MediaKind kind, const QString &trackKey);
    std::optional<qint64> _resolveRemoteUserIdFromTrackEvent(const webrtc::TrackEvent &event) const;
    std::optional<qint64> _uidFromTransceiversRecvTrack(const QString &sdp, const QString &trackId) const;
    void _putRemoteStreamForUid(qint64 userId, const webrtc::MediaStreamPtr &stream);
    void _mixRemoteAudio(const webrtc::MediaStreamTrackPtr &track);
    void _detachRemoteStreamAudioFromMix(const webrtc::MediaStreamPtr &stream, const webrtc::MediaStreamPtr &replacement);

    std::shared_ptr<MeetingPeerMedia> m_media;
    QMap<qint64, webrtc::MediaStreamPtr> _remoteStreamsByUserId;
    QSet<QString> _seenRemoteTrackIds;
    QHash<QString, qint64> _recentRemoteTrackKeys; // event key to epoch milliseconds
    QHash<QString, qint64> _midToUserId;
    struct AcceptedTrack
    {
        webrtc::TrackEvent event;
        qint64 userId = 0;
    };
    // Every remote track accepted, by track id: what a reset of the remote state puts back afterwards.
    QHash<QString, AcceptedTrack> m_acceptedTrackEvents;
    bool m_replayAfterReset = false;
    std::deque<webrtc::TrackEvent> m_trackEvents; // the track-event chain
    bool m_trackEventsPumping = false;
    webrtc::MediaStreamPtr _remoteMixStream;
    bool _remoteMixOutputEnabled = true;
    bool _remoteResetInFlight = false;
    // The members the SFU said left, until a track of theirs comes again.
    QSet<qint64> m_departedMembers;
};

} // namespace velmora::meeting
