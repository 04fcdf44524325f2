// The call engine's remote media: each remote track as the peer connection reports it, one at a time in
// arrival order. A one-to-one call shows one remote stream; a group call one tile per remote video stream
// (at most nine) and one local stream that gathers every remote audio track.

#include "features/im/application/call_engine/im_rtc_call_engine.h"

#include "core/async/fire_and_forget.h"
#include "core/async/time_source.h"
#include "core/log/log.h"

#include <algorithm>

namespace velmora::im {

void ImRtcCallEngine::onRemoteTrack(webrtc::TrackEvent event)
{
    m_remoteTrackQueue.push_back(std::move(event));
    if (m_remoteTracksPumping)
        return;
    m_remoteTracksPumping = true;
    async::fireAndForget(pumpRemoteTracks(), "im_rtc_remote_track");
}

QCoro::Task<> ImRtcCallEngine::pumpRemoteTracks()
{
    auto keep = shared_from_this();
    while (!m_remoteTrackQueue.empty()) {
        webrtc::TrackEvent event = std::move(m_remoteTrackQueue.front());
        m_remoteTrackQueue.pop_front();
        if (!running() || !m_peerConnection)
            continue;
        try {
            auto handling = _onImRtcRemoteTrack(std::move(event));
            co_await handling;
        } catch (const std::exception &failure) {
            log::write(kLogArea, u"on_track_failed", {{"error", failure.what()}});
        }
    }
    m_remoteTracksPumping = false;
}

QCoro::Task<> ImRtcCallEngine::_onImRtcRemoteTrack(webrtc::TrackEvent event)
{
    if (!event.track)
        co_return;
    webrtc::MediaStreamPtr stream = event.streams.empty() ? nullptr : event.streams.front();
    if (!stream) {
        stream = std::make_shared<webrtc::MediaStream>(QStringLiteral("im_rtc_rx"));
        stream->addTrack(event.track);
    }
    log::write(kLogArea, u"remote_track",
               {{"kind", webrtc::toString(event.track->kind())}, {"stream", stream->id()}});
    if (m_args.isGroup)
        _attachGroupRemoteStream(stream, event.track);
    else
        _bindSingleCallRemoteDisplay(stream);

    if (!m_remoteMediaStartedAtMs)
        m_remoteMediaStartedAtMs = async::timeSource().monotonicMs();
    if (!m_args.isCaller && !m_callClockStartedAtMs)
        m_callClockStartedAtMs = m_remoteMediaStartedAtMs;
    _ensureCallDurationTicker();
    Q_EMIT changed();
}

void ImRtcCallEngine::_bindSingleCallRemoteDisplay(const webrtc::MediaStreamPtr &stream)
{
    webrtc::MediaStreamPtr chosen = stream;
    // A stream with video is never replaced by another one without.
    if (m_remoteDisplayStream && m_remoteDisplayStream != stream && stream->videoTracks().empty()
        && !m_remoteDisplayStream->videoTracks().empty())
        chosen = m_remoteDisplayStream;
    m_remoteDisplayStream = chosen;
    // A new video track of the same stream (the SFU offered it again under a new session) takes the
    // picture over; the old one carries nothing more.
    const webrtc::MediaStreamTrackPtr video = chosen->newestVideoTrack();
    if (m_remoteRendererStream != chosen || m_remoteDisplayVideoTrack != video) {
        m_remoteRendererStream = chosen;
        m_remoteDisplayVideoTrack = video;
        ++m_remoteRendererBinding;
    }
    // The first remote media of a video call become the large picture, once; later swaps are the user's.
    if (m_args.isVideo && !m_autoSwappedToRemote && !chosen->tracks().empty()) {
        m_autoSwappedToRemote = true;
        m_localVideoIsMain = false;
    }
}

void ImRtcCallEngine::_attachGroupRemoteStream(const webrtc::MediaStreamPtr &stream,
                                               const webrtc::MediaStreamTrackPtr &track)
{
    if (track->kind() == webrtc::MediaKind::video) {
        const auto shown = std::find_if(m_groupTiles.begin(), m_groupTiles.end(),
                                        [&](const GroupTile &tile) { return tile.streamId == stream->id(); });
        const webrtc::MediaStreamTrackPtr video = stream->newestVideoTrack();
        if (shown == m_groupTiles.end()) {
            if (m_groupTiles.size() < kMaxGroupTiles)
                m_groupTiles.push_back({stream->id(), stream, video});
        } else if (shown->video != video) {
            // The member's picture moved to a new track (a new SFU session): the tiles attach it.
            shown->video = video;
            ++m_remoteRendererBinding;
        }
        return;
    }
    if (!m_groupRemoteAudioMix)
        m_groupRemoteAudioMix = std::make_shared<webrtc::MediaStream>(QStringLiteral("im_group_remote_mix"));
    if (!running())
        return;
    const auto &mixed = m_groupRemoteAudioMix->tracks();
    const bool held = std::any_of(mixed.begin(), mixed.end(), [&](const webrtc::MediaStreamTrackPtr &other) {
        return other == track || other->id() == track->id();
    });
    if (!held)
        m_groupRemoteAudioMix->addTrack(track);
    if (m_remoteRendererStream != m_groupRemoteAudioMix) {
        m_remoteRendererStream = m_groupRemoteAudioMix;
        ++m_remoteRendererBinding;
    }
}

void ImRtcCallEngine::_disposeGroupRemoteMedia()
{
    m_groupTiles.clear();
    if (m_groupRemoteAudioMix) {
        m_groupRemoteAudioMix->stopAll();
        m_groupRemoteAudioMix.reset();
    }
    m_remoteRendererStream.reset();
    m_remoteDisplayStream.reset();
    m_remoteDisplayVideoTrack.reset();
    ++m_remoteRendererBinding;
}

} // namespace velmora::im
