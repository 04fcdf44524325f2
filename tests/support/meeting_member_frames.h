#pragma once

// The frames a meeting peer decoded of each member's video: a sink on every remote video track that
// arrives, counted from any thread.

#include "features/meeting/application/meeting_sfu_peer.h"

#include "core/webrtc/video_sink.h"

#include <atomic>
#include <map>
#include <memory>

namespace velmora::testing {

class MeetingMemberFrames
{
public:
    MeetingMemberFrames() = default;
    MeetingMemberFrames(const MeetingMemberFrames &) = delete;
    MeetingMemberFrames &operator=(const MeetingMemberFrames &) = delete;
    ~MeetingMemberFrames()
    {
        for (auto &[userId, track] : m_watched) {
            if (track)
                track->removeVideoSink(m_counters[userId]);
        }
    }

    // Counts the frames of every remote video track of `peer` not watched yet (call it whenever the
    // peer changed); a member's new track goes on counting where the old one stopped.
    void watch(const meeting::MeetingSfuPeer &peer)
    {
        const auto streams = peer.remoteStreamsByUserId();
        for (auto it = streams.begin(); it != streams.end(); ++it) {
            const auto videoTracks = it.value()->videoTracks();
            if (videoTracks.empty() || m_watched[it.key()] == videoTracks.front())
                continue;
            auto &counter = m_counters[it.key()];
            if (!counter)
                counter = std::make_shared<Counter>();
            videoTracks.front()->addVideoSink(counter);
            m_watched[it.key()] = videoTracks.front();
        }
    }

    int of(qint64 userId) const
    {
        const auto it = m_counters.find(userId);
        return it == m_counters.end() ? 0 : it->second->frames.load();
    }
    int total() const
    {
        int frames = 0;
        for (const auto &[userId, counter] : m_counters)
            frames += counter->frames.load();
        return frames;
    }
    int membersWithFrames() const
    {
        int members = 0;
        for (const auto &[userId, counter] : m_counters)
            members += counter->frames.load() > 0 ? 1 : 0;
        return members;
    }

private:
    class Counter : public webrtc::VideoSink
    {
    public:
        void onFrame(const webrtc::VideoFramePtr &) override { ++frames; }
        std::atomic<int> frames{0};
    };

    std::map<qint64, std::shared_ptr<Counter>> m_counters;
    std::map<qint64, webrtc::MediaStreamTrackPtr> m_watched;
};

} // namespace velmora::testing
