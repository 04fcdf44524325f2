/*
 * Holds the tracks of a stream in one list and filters it by kind on each request, so the audio
 * and video lists need no upkeep of their own. addTrack() appends and refuses nulls, which lets
 * the other methods dereference entries unchecked and read the list's order as the order of
 * adding.
 */
#include "core/webrtc/media_stream.h"

#include <algorithm>

namespace velmora::webrtc {

namespace {

std::vector<MediaStreamTrackPtr> ofKind(const std::vector<MediaStreamTrackPtr> &tracks, MediaKind kind)
{
    std::vector<MediaStreamTrackPtr> result;
    std::copy_if(tracks.begin(), tracks.end(), std::back_inserter(result),
                 [kind](const MediaStreamTrackPtr &track) { return track->kind() == kind; });
    return result;
}

} // namespace

MediaStream::MediaStream(QString id)
    : m_id(std::move(id))
{}

std::vector<MediaStreamTrackPtr> MediaStream::audioTracks() const
{
    return ofKind(m_tracks, MediaKind::audio);
}

std::vector<MediaStreamTrackPtr> MediaStream::videoTracks() const
{
    return ofKind(m_tracks, MediaKind::video);
}

MediaStreamTrackPtr MediaStream::newestVideoTrack() const
{
    // Searches from the back, where addTrack() puts new tracks, so the video track added last is
    // found first.
    const auto newest = std::find_if(m_tracks.rbegin(), m_tracks.rend(),
                                     [](const MediaStreamTrackPtr &track) { return track->kind() == MediaKind::video; });
    return newest == m_tracks.rend() ? nullptr : *newest;
}

bool MediaStream::addTrack(const MediaStreamTrackPtr &track)
{
    if (!track || std::find(m_tracks.begin(), m_tracks.end(), track) != m_tracks.end())
        return false;
    m_tracks.push_back(track);
    return true;
}

bool MediaStream::removeTrack(const MediaStreamTrackPtr &track)
{
    // std::erase returns how many entries it removed, so a track that is not in the list gives
    // false.
    return std::erase(m_tracks, track) > 0;
}

void MediaStream::stopAll()
{
    // Stopped tracks stay in the list until removeTrack() takes them out.
    for (const MediaStreamTrackPtr &track : m_tracks)
        track->stop();
}

} // namespace velmora::webrtc
