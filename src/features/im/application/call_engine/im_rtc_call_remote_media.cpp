/*
 * Turns remote track events into the streams, tiles and counter that renderers read. Each event
 * takes one of two paths, chosen by the call's group flag: a single display stream, or video tiles
 * plus a shared audio mix. Both paths compare what is held with what arrived and raise the binding
 * counter when an existing target changes, so repeated events for the same media don't make
 * renderers attach again.
 */
#include "features/im/application/call_engine/im_rtc_call_remote_media.h"

#include "core/log/log.h"
#include "features/im/application/call_engine/im_rtc_call_log_area.h"

#include <algorithm>

namespace velmora::im {

ImRtcCallRemoteMedia::ImRtcCallRemoteMedia(bool group, bool video)
    : m_group(group)
    , m_video(video)
{ }

void ImRtcCallRemoteMedia::_onImRtcRemoteTrack(const webrtc::TrackEvent &event)
{
    if (!event.track)
        return;
    // Only the first stream of an event counts. The fallback below guarantees both paths a stream
    // that is not null and already holds the track.
    webrtc::MediaStreamPtr stream = event.streams.empty() ? nullptr : event.streams.front();
    if (!stream) {
        stream = std::make_shared<webrtc::MediaStream>(QStringLiteral("im_rtc_rx"));
        stream->addTrack(event.track);
    }
    log::write(kImRtcCallLogArea, u"remote_track",
               {{"kind", webrtc::toString(event.track->kind())}, {"stream", stream->id()}});
    if (m_group)
        _attachGroupRemoteStream(stream, event.track);
    else
        _bindSingleCallRemoteDisplay(stream);
}

void ImRtcCallRemoteMedia::_bindSingleCallRemoteDisplay(const webrtc::MediaStreamPtr &stream)
{
    webrtc::MediaStreamPtr chosen = stream;
    // A stream with video is never replaced by another one without.
    if (m_remoteDisplayStream && m_remoteDisplayStream != stream && stream->videoTracks().empty()
        && !m_remoteDisplayStream->videoTracks().empty())
        chosen = m_remoteDisplayStream;
    m_remoteDisplayStream = chosen;
    // A new video track of the same stream (the SFU offered it again under a new session) takes the picture over; the
    // old one carries nothing more.
    const webrtc::MediaStreamTrackPtr video = chosen->newestVideoTrack();
    // The track is compared as well as the stream, because a stream can stay the same while its
    // newest video changes. With stream A and track v1 bound, an audio event on A leaves the
    // counter alone, while v2 arriving on A raises it by one.
    if (m_remoteRendererStream != chosen || m_remoteDisplayVideoTrack != video) {
        m_remoteRendererStream = chosen;
        m_remoteDisplayVideoTrack = video;
        ++m_remoteRendererBinding;
    }
    // The flag makes this swap happen once per object, so a later track can't undo the layout the
    // user picked. An audio track is enough to trigger it in a video call.
    if (m_video && !m_autoSwappedToRemote && !chosen->tracks().empty()) {
        m_autoSwappedToRemote = true;
        m_localVideoIsMain = false;
    }
}

void ImRtcCallRemoteMedia::_attachGroupRemoteStream(const webrtc::MediaStreamPtr &stream,
                                                    const webrtc::MediaStreamTrackPtr &track)
{
    if (track->kind() == webrtc::MediaKind::video) {
        const auto shown = std::find_if(m_groupTiles.begin(), m_groupTiles.end(),
                                        [&](const GroupTile &tile) { return tile.streamId == stream->id(); });
        const webrtc::MediaStreamTrackPtr video = stream->newestVideoTrack();
        if (shown == m_groupTiles.end()) {
            // A tenth video stream gets no tile. Adding a tile leaves the binding counter as it
            // is; only a changed track on an existing tile raises it.
            if (m_groupTiles.size() < kMaxGroupTiles)
                m_groupTiles.push_back({stream->id(), stream, video});
        } else if (shown->video != video) {
            // The member's picture moved to a new track (a new SFU session): the tiles attach it.
            shown->video = video;
            ++m_remoteRendererBinding;
        }
        // Video tracks stop here and never enter the audio mix.
        return;
    }
    if (!m_groupRemoteAudioMix)
        m_groupRemoteAudioMix = std::make_shared<webrtc::MediaStream>(QStringLiteral("im_group_remote_mix"));
    const auto &mixed = m_groupRemoteAudioMix->tracks();
    // Matching by id as well as by pointer keeps a track that is reported again through another
    // object from being added twice.
    const bool held = std::any_of(mixed.begin(), mixed.end(), [&](const webrtc::MediaStreamTrackPtr &other) {
        return other == track || other->id() == track->id();
    });
    if (!held)
        m_groupRemoteAudioMix->addTrack(track);
    // The mix stays the same object until it is disposed, so the first audio track moves the
    // binding and later ones join without raising the counter.
    if (m_remoteRendererStream != m_groupRemoteAudioMix) {
        m_remoteRendererStream = m_groupRemoteAudioMix;
        ++m_remoteRendererBinding;
    }
}

void ImRtcCallRemoteMedia::_disposeGroupRemoteMedia()
{
    m_groupTiles.clear();
    if (m_groupRemoteAudioMix) {
        // The mix must be stopped before the reset drops this reference to it. A one-to-one call
        // has no mix, so its streams are released here without being stopped.
        m_groupRemoteAudioMix->stopAll();
        m_groupRemoteAudioMix.reset();
    }
    m_remoteRendererStream.reset();
    m_remoteDisplayStream.reset();
    m_remoteDisplayVideoTrack.reset();
    ++m_remoteRendererBinding;
}

bool ImRtcCallRemoteMedia::_nudgeImRtcVideoRenderersSync()
{
    if (m_group) {
        const bool anyVideo = std::any_of(m_groupTiles.begin(), m_groupTiles.end(), [](const GroupTile &tile) {
            return tile.stream && !tile.stream->videoTracks().empty();
        });
        // One raise covers all tiles, however many of them have video.
        if (anyVideo)
            ++m_remoteRendererBinding;
        return anyVideo;
    }
    const webrtc::MediaStreamPtr stream = m_remoteDisplayStream ? m_remoteDisplayStream : m_remoteRendererStream;
    if (!stream || stream->videoTracks().empty())
        return false;
    m_remoteDisplayStream = stream;
    m_remoteRendererStream = stream;
    // Storing the newest track here keeps the next event for the same stream and track from
    // counting as a change and raising the counter a second time.
    m_remoteDisplayVideoTrack = stream->newestVideoTrack();
    ++m_remoteRendererBinding;
    return true;
}

// The automatic swap's flag is left alone, so a choice made before the first remote media of a
// one-to-one video call is still overridden once.
bool ImRtcCallRemoteMedia::setLocalVideoIsMain(bool localIsMain)
{
    if (m_localVideoIsMain == localIsMain)
        return false;
    m_localVideoIsMain = localIsMain;
    return true;
}

} // namespace velmora::im
