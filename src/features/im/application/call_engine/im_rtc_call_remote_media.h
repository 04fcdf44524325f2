#pragma once

#include "core/webrtc/media_stream.h"
#include "core/webrtc/peer_connection.h"

#include <QString>

#include <cstddef>
#include <vector>

namespace velmora::im {

// What a call shows of the other members, worked out from the remote tracks as the peer connection reports them, in
// arrival order. A one-to-one call shows one remote stream as the large picture (or the small one when the user swaps
// them); a group call one tile per remote video stream (at most nine) and one local stream that gathers every remote
// audio track. Renderers show a stream's newest video track: when a stream gains a new one (the SFU offered its member
// again under a new session), the binding moves.
//
// Qt thread only; no timers, no I/O.
class ImRtcCallRemoteMedia
{
public:
    static constexpr std::size_t kMaxGroupTiles = 9;

    struct GroupTile
    {
        QString streamId;
        webrtc::MediaStreamPtr stream;
        // The stream's video track the tile was bound for.
        webrtc::MediaStreamTrackPtr video;
    };

    ImRtcCallRemoteMedia(bool group, bool video);

    // One remote track; a track without a stream is shown in a stream of its own.
    void _onImRtcRemoteTrack(const webrtc::TrackEvent &event);
    // Every remote stream is let go of (the group's mix stopped); the renderers attach again.
    void _disposeGroupRemoteMedia();
    // The renderers attach again to what they show (after a return from the background); false when no remote video is
    // shown.
    bool _nudgeImRtcVideoRenderersSync();

    // One-to-one, the remote stream; group, the mix of remote audio.
    const webrtc::MediaStreamPtr &rendererStream() const { return m_remoteRendererStream; }
    // Raised whenever the renderers must attach again.
    int rendererBinding() const { return m_remoteRendererBinding; }
    const std::vector<GroupTile> &groupTiles() const { return m_groupTiles; }
    // One-to-one video layout: the local preview is the large picture. The first remote media of a video call make the
    // remote picture the large one, once; later swaps are the user's.
    bool localVideoIsMain() const { return m_localVideoIsMain; }
    // False when nothing changed.
    bool setLocalVideoIsMain(bool localIsMain);

private:
    void _bindSingleCallRemoteDisplay(const webrtc::MediaStreamPtr &stream);
    void _attachGroupRemoteStream(const webrtc::MediaStreamPtr &stream, const webrtc::MediaStreamTrackPtr &track);

    const bool m_group;
    const bool m_video;
    webrtc::MediaStreamPtr m_remoteRendererStream;
    webrtc::MediaStreamPtr m_remoteDisplayStream;
    // The video track the large picture was bound for: the display stream's newest.
    webrtc::MediaStreamTrackPtr m_remoteDisplayVideoTrack;
    int m_remoteRendererBinding = 0;
    std::vector<GroupTile> m_groupTiles;
    webrtc::MediaStreamPtr m_groupRemoteAudioMix;
    bool m_localVideoIsMain = true;
    bool m_autoSwappedToRemote = false;
};

} // namespace velmora::im
