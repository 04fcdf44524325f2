/*
 * Maps incoming remote tracks to meeting members and keeps one stream per member plus a mix of the
 * remote audio. Track events pass through a queue one at a time: repeats are dropped, the member
 * is worked out from stream ids, mids or session descriptions, and the track is then stored and
 * announced. Accepted events are kept as well, because after a transport reset they are the source
 * from which the members are put back. Seen ids, recent keys, mids and accepted events describe
 * the same tracks, so code that forgets a track has to clear them together.
 */
#include "features/meeting/application/meeting_remote_media.h"

#include "core/async/fire_and_forget.h"
#include "core/async/time_source.h"
#include "core/log/log.h"
#include "core/webrtc/set_media_stream_track_enabled_safe.h"
#include "core/webrtc/sfu_peer_session.h"
#include "features/meeting/application/meeting_peer_media.h"
#include "features/meeting/application/meeting_sfu_sdp.h"

namespace velmora::meeting {
namespace {

// A missing transceiver or a direction not negotiated yet counts as receiving, so a replay drops a
// track only on a definite direction without receiving.
bool receives(const webrtc::RtpTransceiverPtr &transceiver)
{
    if (!transceiver)
        return true;
    const std::optional<webrtc::TransceiverDirection> direction = transceiver->currentDirection();
    return !direction || *direction == webrtc::TransceiverDirection::sendRecv
           || *direction == webrtc::TransceiverDirection::recvOnly;
}

// Gives an empty string both without a transceiver and before a mid is assigned; callers treat the
// two alike.
QString midOf(const webrtc::TrackEvent &event)
{
    if (!event.transceiver)
        return {};
    return event.transceiver->mid().value_or(QString()).trimmed();
}

} // namespace

MeetingRemoteMedia::MeetingRemoteMedia(std::shared_ptr<MeetingPeerMedia> media)
    : m_media(std::move(media))
{
}

void MeetingRemoteMedia::onTrack(webrtc::TrackEvent event)
{
    if (m_media->disposed || !event.track)
        return;
    // Queued even when nothing is running, so that events are handled in order of arrival.
    m_trackEvents.push_back(std::move(event));
    // A handler that leads back here (the media-changed callback) only queues.
    if (!m_trackEventsPumping)
        pump();
}

void MeetingRemoteMedia::pump()
{
    m_trackEventsPumping = true;
    // Disposal is checked again for each event, since handling the one before may have run the
    // callback that disposes the peer.
    while (!m_trackEvents.empty() && !m_media->disposed) {
        const webrtc::TrackEvent event = std::move(m_trackEvents.front());
        m_trackEvents.pop_front();
        // Caught per event: one bad track neither stops those behind it nor leaves the pumping
        // flag set, which would block later events.
        try {
            _onRemoteTrack(event);
        } catch (const std::exception &failure) {
            log::write(MeetingPeerMedia::kLogArea, u"remote_track_failed", {{"error", failure.what()}});
        }
    }
    m_trackEventsPumping = false;
}

void MeetingRemoteMedia::_onRemoteTrack(const webrtc::TrackEvent &event)
{
    if (m_media->disposed)
        return;
    const QString trackKey = event.track->id().trimmed();
    // A known track id is a repeat unless it now comes in another stream; then the old mapping is
    // cleared first and the event goes on as new.
    if (!trackKey.isEmpty() && _seenRemoteTrackIds.contains(trackKey)) {
        if (!takenByAnotherStream(trackKey, event))
            return;
        forgetTrack(trackKey);
    }
    // The duplicate check runs first because it also records the event, even one without streams
    // that is dropped here.
    if (_shouldSkipDuplicateRemoteTrack(event) || event.streams.empty())
        return;
    const std::optional<qint64> userId = _resolveRemoteUserIdFromTrackEvent(event);
    // The track is not marked as seen, so a later event for it can still be mapped once more
    // descriptions are known.
    if (!userId) {
        log::write(MeetingPeerMedia::kLogArea, u"remote_track_unmapped", {{"track", trackKey}, {"mid", midOf(event)}});
        return;
    }
    if (const QString mid = midOf(event); !mid.isEmpty())
        _midToUserId.insert(mid, *userId);
    // She is back: her next departure is news.
    m_departedMembers.remove(*userId);
    // Without an id a track cannot be recognised again, so it is neither remembered as seen nor
    // kept for a replay.
    if (!trackKey.isEmpty()) {
        _seenRemoteTrackIds.insert(trackKey);
        m_acceptedTrackEvents.insert(trackKey, {event, *userId});
    }
    // Mixed before the stream is stored: if storing replaces an older stream, the old audio is
    // then taken out while audio carried over stays.
    if (event.track->kind() == webrtc::MediaKind::audio)
        _mixRemoteAudio(event.track);
    _putRemoteStreamForUid(*userId, event.streams.front());
    m_media->notifyChanged();
}

// Claims a change only when both the accepted and the new event have a first stream to compare;
// otherwise the event stays a repeat.
bool MeetingRemoteMedia::takenByAnotherStream(const QString &trackKey, const webrtc::TrackEvent &event) const
{
    const auto accepted = m_acceptedTrackEvents.constFind(trackKey);
    if (accepted == m_acceptedTrackEvents.constEnd() || event.streams.empty() || !event.streams.front()
        || accepted->event.streams.empty() || !accepted->event.streams.front())
        return false;
    return accepted->event.streams.front()->id() != event.streams.front()->id();
}

void MeetingRemoteMedia::forgetTrack(const QString &trackKey)
{
    // The SFU gave the track's section to another member's track: what mapped it to the member who had it goes.
    const AcceptedTrack earlier = m_acceptedTrackEvents.take(trackKey);
    _seenRemoteTrackIds.remove(trackKey);
    // The mid may already belong to someone else; removing it without comparing the member would
    // lose the newer mapping.
    if (const QString mid = midOf(earlier.event); !mid.isEmpty() && _midToUserId.value(mid) == earlier.userId)
        _midToUserId.remove(mid);
    // So do its recent events: the section may go back to the stream it had a moment ago (a member back on a
    // new session takes her old sections again), and that event is news, not a repeat of the first one.
    if (earlier.event.track)
        forgetRecentEventsOf(earlier.event.track->kind(), trackKey);
    log::write(MeetingPeerMedia::kLogArea, u"remote_track_reused",
               {{"track", trackKey}, {"mid", midOf(earlier.event)}, {"from_user_id", earlier.userId}});
}

void MeetingRemoteMedia::forgetRecentEventsOf(webrtc::MediaKind kind, const QString &trackKey)
{
    // The closing bar keeps ids apart that start alike: clearing track "7" does not touch the keys
    // of track "70".
    const QString keyStart = webrtc::toString(kind) + u'|' + trackKey + u'|';
    _recentRemoteTrackKeys.removeIf([&keyStart](const auto &entry) { return entry.key().startsWith(keyStart); });
}

// Identifies an event by kind, track, mid and first stream, so a change in any of these makes it a
// new one.
bool MeetingRemoteMedia::_shouldSkipDuplicateRemoteTrack(const webrtc::TrackEvent &event)
{
    const QString firstStream = event.streams.empty() || !event.streams.front() ? QString()
                                                                                 : event.streams.front()->id().trimmed();
    const QString key = webrtc::toString(event.track->kind()) + u'|' + event.track->id().trimmed() + u'|'
                        + midOf(event) + u'|' + firstStream;
    const qint64 now = async::timeSource().wallMs();
    for (auto it = _recentRemoteTrackKeys.begin(); it != _recentRemoteTrackKeys.end();) {
        // Old keys are swept on each call, which keeps the map from growing through a long
        // meeting.
        if (now - it.value() > kRecentTrackKeyLifetimeMs)
            it = _recentRemoteTrackKeys.erase(it);
        else
            ++it;
    }
    const auto previous = _recentRemoteTrackKeys.constFind(key);
    const bool duplicate = previous != _recentRemoteTrackKeys.constEnd() && now - previous.value() <= kDuplicateTrackWindowMs;
    // The time is renewed for duplicates too, so the window slides: a steady run of repeats, each
    // within the window of the one before, is skipped however long it lasts.
    _recentRemoteTrackKeys.insert(key, now);
    return duplicate;
}

// Tries the most direct evidence first: stream ids, the remembered mid, the only known member,
// then the session descriptions. The first match wins, so changing the order can assign a track to
// another member.
std::optional<qint64> MeetingRemoteMedia::_resolveRemoteUserIdFromTrackEvent(const webrtc::TrackEvent &event) const
{
    const qsizetype knownMembers = _remoteStreamsByUserId.size();
    for (const webrtc::MediaStreamPtr &stream : event.streams) {
        if (stream) {
            if (const auto userId = parseUidFrom591uStreamId(stream->id()))
                return userId;
        }
    }
    const QString mid = midOf(event);
    if (!mid.isEmpty() && _midToUserId.contains(mid)) {
        const qint64 cached = _midToUserId.value(mid);
        // A remembered mid counts only while its member still has a stream, or while no streams
        // are stored at all, as after a reset.
        if (_remoteStreamsByUserId.isEmpty() || _remoteStreamsByUserId.contains(cached))
            return cached;
    }
    // With one member stored, unidentified video is taken as theirs: if only member 42 is known,
    // the video goes to 42 without a look at the descriptions.
    if (event.track->kind() == webrtc::MediaKind::video && knownMembers == 1)
        return _remoteStreamsByUserId.firstKey();

    // What the last negotiation left, not the connection's descriptions: reading those would wait for
    // the library's signalling thread.
    const webrtc::SfuPeerSession::Descriptions &descriptions = m_media->sfu->descriptions();
    if (!m_media->pc || descriptions.remote.isEmpty())
        return std::nullopt;
    // The lookups below search one merged text, so a track named in only one of the descriptions
    // can still be found.
    QString sdp = mergeSdpText(descriptions.remote, descriptions.lastRemoteOffer);
    sdp = mergeSdpText(sdp, descriptions.lastRemoteAnswer);
    sdp = mergeSdpText(sdp, descriptions.local.trimmed());

    const QString trackId = event.track->id().trimmed();
    if (const auto userId = uidFromRemoteSdpTrackId(sdp, trackId))
        return userId;
    for (const webrtc::MediaStreamPtr &stream : event.streams) {
        if (!stream)
            continue;
        // Another track in the same stream may be listed where this one is not, and it names the
        // same member.
        for (const auto &tracks : {stream->audioTracks(), stream->videoTracks()}) {
            for (const webrtc::MediaStreamTrackPtr &track : tracks) {
                if (const auto userId = uidFromRemoteSdpTrackId(sdp, track->id().trimmed()))
                    return userId;
            }
        }
    }
    if (const auto userId = uidFromRemoteSdpSsrcMsid(sdp, trackId))
        return userId;
    if (event.transceiver) {
        const QString transceiverMid = event.transceiver->mid().value_or(QString());
        if (const auto userId = uidFromRemoteSdpMBlockForMid(sdp, transceiverMid))
            return userId;
        if (const auto userId = uidFromRemoteSdpMid(sdp, transceiverMid))
            return userId;
    }
    if (!trackId.isEmpty()) {
        if (const auto userId = _uidFromTransceiversRecvTrack(sdp, trackId))
            return userId;
    }
    // These last lookups take neither track nor mid, so they cannot tell members apart and are
    // left out once two or more are known.
    if (knownMembers < 2) {
        if (const auto userId = unique591uMsidPublisher(sdp))
            return userId;
        return unique591uFromAnyMsidInSdp(sdp);
    }
    return std::nullopt;
}

// Finds the mid through the connection's own transceivers, for events whose transceiver is missing
// or led to nothing. The caller has already checked that the connection exists. A failure is
// logged and counts as no match, so the remaining lookups still run.
std::optional<qint64> MeetingRemoteMedia::_uidFromTransceiversRecvTrack(const QString &sdp, const QString &trackId) const
{
    try {
        for (const webrtc::RtpTransceiverPtr &transceiver : m_media->pc->transceivers()) {
            const webrtc::RtpReceiverPtr receiver = transceiver->receiver();
            const QString mid = transceiver->mid().value_or(QString());
            if (!receiver || !receiver->track() || receiver->track()->id() != trackId || mid.isEmpty())
                continue;
            if (const auto userId = uidFromRemoteSdpMBlockForMid(sdp, mid))
                return userId;
            if (const auto userId = uidFromRemoteSdpMid(sdp, mid))
                return userId;
        }
    } catch (const std::exception &failure) {
        log::write(MeetingPeerMedia::kLogArea, u"transceivers_failed", {{"error", failure.what()}});
    }
    return std::nullopt;
}

void MeetingRemoteMedia::_putRemoteStreamForUid(qint64 userId, const webrtc::MediaStreamPtr &stream)
{
    const webrtc::MediaStreamPtr stored = _remoteStreamsByUserId.value(userId);
    if (!stored) {
        _remoteStreamsByUserId.insert(userId, stream);
        return;
    }
    // The audio and the video of one member usually come in one stream: it is already stored.
    if (stored == stream)
        return;
    // An audio-only stream must not displace one with video, or the picture would vanish; its
    // audio is heard all the same, as it was mixed before this call.
    if (stream->videoTracks().empty() && !stored->videoTracks().empty())
        return;
    _detachRemoteStreamAudioFromMix(stored, stream);
    _remoteStreamsByUserId.insert(userId, stream);
}

void MeetingRemoteMedia::_mixRemoteAudio(const webrtc::MediaStreamTrackPtr &track)
{
    if (m_media->disposed)
        return;
    try {
        if (!_remoteMixStream)
            _remoteMixStream = std::make_shared<webrtc::MediaStream>(QString::fromLatin1(kRemoteMixStreamId));
        bool held = false;
        // Compared by id, so a replayed or repeated track is not added to the mix twice.
        for (const webrtc::MediaStreamTrackPtr &mixed : _remoteMixStream->audioTracks())
            held = held || mixed->id() == track->id();
        if (!held)
            _remoteMixStream->addTrack(track);
        // A track that arrives while the speaker is off has to be silenced by itself, since
        // setMixOutputEnabled reached only the tracks mixed at the time.
        if (!_remoteMixOutputEnabled)
            async::fireAndForget(webrtc::setMediaStreamTrackEnabledSafe(m_media->plugin, *track, false), "meeting_sfu_speaker");
    } catch (const std::exception &failure) {
        log::write(MeetingPeerMedia::kLogArea, u"mix_failed", {{"error", failure.what()}});
    }
    m_media->notifyChanged();
}

// Takes the audio of `stream` out of the mix except for tracks that `replacement` holds as the
// same objects.
void MeetingRemoteMedia::_detachRemoteStreamAudioFromMix(const webrtc::MediaStreamPtr &stream,
                                                     const webrtc::MediaStreamPtr &replacement)
{
    if (m_media->disposed || !_remoteMixStream)
        return;
    for (const webrtc::MediaStreamTrackPtr &track : stream->audioTracks()) {
        // Audio that the new stream carries on stays in the mix, or the speaker switch would lose it.
        const auto carried = replacement->audioTracks();
        if (std::find(carried.begin(), carried.end(), track) != carried.end())
            continue;
        const QString id = track->id().trimmed();
        if (id.isEmpty())
            continue;
        for (const webrtc::MediaStreamTrackPtr &mixed : _remoteMixStream->audioTracks()) {
            if (mixed->id().trimmed() == id) {
                _remoteMixStream->removeTrack(mixed);
                // Leaves the loop right after the removal, which has changed the list being
                // searched.
                break;
            }
        }
    }
}

void MeetingRemoteMedia::replayAfterNegotiation()
{
    // When the peer is not live the flag stays set, so a later negotiation can still do the
    // replay.
    if (!m_replayAfterReset || !m_media->live())
        return;
    m_replayAfterReset = false;
    // The transport came back on the same transceivers: their tracks report no new event, so the members
    // whose tracks still receive are put back from the events accepted before the reset.
    std::vector<webrtc::TrackEvent> events;
    // Events are collected before any is handled, because handling one inserts into this same map.
    // Ended or no longer receiving tracks are dropped for good.
    for (auto it = m_acceptedTrackEvents.begin(); it != m_acceptedTrackEvents.end();) {
        if (it->event.track->ended() || !receives(it->event.transceiver)) {
            it = m_acceptedTrackEvents.erase(it);
            continue;
        }
        events.push_back(it->event);
        ++it;
    }
    // They take the normal path and are not refused as repeats, because the reset emptied the seen
    // ids and recent keys.
    for (webrtc::TrackEvent &event : events)
        onTrack(std::move(event));
}

bool MeetingRemoteMedia::removeMember(qint64 userId)
{
    if (m_media->disposed)
        return false;
    // Makes the call idempotent: a second report of the same departure returns false and does not
    // notify, until an accepted track of the member lifts the mark.
    if (m_departedMembers.contains(userId)) {
        log::write(MeetingPeerMedia::kLogArea, u"member_left_again", {{"user_id", userId}});
        return false;
    }
    m_departedMembers.insert(userId);
    const webrtc::MediaStreamPtr stream = _remoteStreamsByUserId.take(userId);
    // The empty replacement carries nothing on, so none of the stream's audio is spared.
    if (stream)
        _detachRemoteStreamAudioFromMix(stream, std::make_shared<webrtc::MediaStream>(QString()));
    for (auto it = m_acceptedTrackEvents.begin(); it != m_acceptedTrackEvents.end();) {
        if (it->userId != userId) {
            ++it;
            continue;
        }
        // Audio of hers that no stored stream carried (an audio-only stream beside her video) is in the mix too.
        if (_remoteMixStream && it->event.track->kind() == webrtc::MediaKind::audio)
            _remoteMixStream->removeTrack(it->event.track);
        // Her section may come back with a track of hers or of a newcomer: then it is a new track to take, however
        // soon.
        _seenRemoteTrackIds.remove(it.key());
        forgetRecentEventsOf(it->event.track->kind(), it.key());
        it = m_acceptedTrackEvents.erase(it);
    }
    // Mids go as well, or a newcomer's track in the same section could be taken for the member who
    // left.
    for (auto it = _midToUserId.begin(); it != _midToUserId.end();)
        it = it.value() == userId ? _midToUserId.erase(it) : std::next(it);
    log::write(MeetingPeerMedia::kLogArea, u"member_left", {{"user_id", userId}, {"had_stream", stream != nullptr}});
    m_media->notifyChanged();
    return true;
}

// Clears what maps tracks to members but keeps the accepted events, from which
// replayAfterNegotiation rebuilds the streams and the mix.
void MeetingRemoteMedia::resetForRecovery(const QString &reason)
{
    if (m_media->disposed || _remoteResetInFlight)
        return;
    // Set around the whole reset because the callback below may lead back here; the nested call
    // then does nothing.
    _remoteResetInFlight = true;
    _seenRemoteTrackIds.clear();
    _recentRemoteTrackKeys.clear();
    _midToUserId.clear();
    _remoteStreamsByUserId.clear();
    // The mix is dropped but its tracks are not stopped: they are the remote tracks themselves, which the
    // transport carries again once it is back (a stopped remote track never plays again).
    _remoteMixStream.reset();
    m_replayAfterReset = !m_acceptedTrackEvents.isEmpty();
    log::write(MeetingPeerMedia::kLogArea, u"remote_state_reset", {{"reason", reason}});
    m_media->notifyChanged();
    _remoteResetInFlight = false;
}

// Final clean-up: unlike a reset it also drops queued and accepted events, so nothing can be
// replayed, and it stops the tracks of the mix.
void MeetingRemoteMedia::release()
{
    _seenRemoteTrackIds.clear();
    _recentRemoteTrackKeys.clear();
    _midToUserId.clear();
    m_trackEvents.clear();
    m_acceptedTrackEvents.clear();
    m_replayAfterReset = false;
    _remoteStreamsByUserId.clear();
    MeetingPeerMedia::stopAndRelease(_remoteMixStream);
}

// Searches the stored streams rather than the mix, which does not record owners; 0 means that none
// of them holds the track.
qint64 MeetingRemoteMedia::userIdForAudioTrack(const QString &trackId) const
{
    for (auto it = _remoteStreamsByUserId.begin(); it != _remoteStreamsByUserId.end(); ++it) {
        for (const webrtc::MediaStreamTrackPtr &track : it.value()->audioTracks()) {
            if (track->id() == trackId)
                return it.key();
        }
    }
    return 0;
}

void MeetingRemoteMedia::setMixOutputEnabled(bool enabled)
{
    if (m_media->disposed || enabled == _remoteMixOutputEnabled)
        return;
    // Stored before the mix is looked at, so a choice made while nobody is heard yet still applies
    // to tracks mixed later.
    _remoteMixOutputEnabled = enabled;
    if (!_remoteMixStream)
        return;
    for (const webrtc::MediaStreamTrackPtr &track : _remoteMixStream->audioTracks())
        async::fireAndForget(webrtc::setMediaStreamTrackEnabledSafe(m_media->plugin, *track, enabled),
                             "meeting_sfu_speaker");
}

} // namespace velmora::meeting
