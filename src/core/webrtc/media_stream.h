#pragma once

#include "core/webrtc/media_stream_track.h"

#include <QString>

#include <memory>
#include <vector>

namespace velmora::webrtc {

// A group of tracks under one id (the browser's MediaStream): a capture's tracks, a remote stream whose
// tracks arrive one by one, or a local stream that gathers tracks (a mix of remote audio). Holding a
// stream does not keep a capture running: stop its tracks to release the devices. Qt thread only.
class MediaStream
{
public:
    explicit MediaStream(QString id);

    const QString &id() const { return m_id; }

    const std::vector<MediaStreamTrackPtr> &tracks() const { return m_tracks; }
    std::vector<MediaStreamTrackPtr> audioTracks() const;
    std::vector<MediaStreamTrackPtr> videoTracks() const;
    // The video track added last, the one that carries the stream's picture: a remote stream whose
    // sender moved to a new transceiver (the SFU offered it again under a new session) gains a second
    // video track, and the first one goes quiet. None without video.
    MediaStreamTrackPtr newestVideoTrack() const;

    // Adds the track unless the stream holds it already; true when it was added.
    bool addTrack(const MediaStreamTrackPtr &track);
    // Removes the track; true when the stream held it.
    bool removeTrack(const MediaStreamTrackPtr &track);

    // Stops every track of the stream.
    void stopAll();

private:
    QString m_id;
    std::vector<MediaStreamTrackPtr> m_tracks;
};

using MediaStreamPtr = std::shared_ptr<MediaStream>;

} // namespace velmora::webrtc
