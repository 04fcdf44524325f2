/*
 * Wraps a libwebrtc track for the Qt side, which keeps the enabled and ended flags and the map of
 * sinks, while changes to the library's track are posted to the engine's signalling thread. Each
 * posted task holds its own references to the track and to the adapters it uses, so these outlast
 * the wrapper if need be. stop() ends a local capture once through m_onStop; release() also gives
 * up m_track, after which setEnabled() changes the flag alone and addVideoSink() does nothing.
 */
#include "plugins/webrtc/native_media_track.h"

#include "core/webrtc/video_sink.h"
#include "plugins/webrtc/native_video_frame.h"
#include "plugins/webrtc/webrtc_engine.h"

#include <api/video/video_frame.h>
#include <api/video/video_sink_interface.h>

namespace velmora::plugins {

// Hands each frame to the sink as it is, on the library's thread: what is converted, and at which size,
// is for whoever shows it to say.
class NativeMediaTrack::SinkAdapter : public rtc::VideoSinkInterface<::webrtc::VideoFrame>
{
public:
    explicit SinkAdapter(std::shared_ptr<velmora::webrtc::VideoSink> sink)
        : m_sink(std::move(sink))
    {}

    void OnFrame(const ::webrtc::VideoFrame &frame) override
    {
        if (frame.width() <= 0 || frame.height() <= 0 || !frame.video_frame_buffer())
            return;
        m_sink->onFrame(std::make_shared<NativeVideoFrame>(frame.video_frame_buffer()));
    }

private:
    std::shared_ptr<velmora::webrtc::VideoSink> m_sink;
};

// The id and the kind are read from m_track, so m_track has to stay declared before them, and
// `track` must not be null.
NativeMediaTrack::NativeMediaTrack(rtc::scoped_refptr<::webrtc::MediaStreamTrackInterface> track,
                                   QString peerConnectionId, bool enabled, std::shared_ptr<WebRtcEngine> engine,
                                   std::function<void()> onStop)
    : m_track(std::move(track))
    , m_id(QString::fromStdString(m_track->id()))
    , m_peerConnectionId(std::move(peerConnectionId))
    , m_kind(m_track->kind() == ::webrtc::MediaStreamTrackInterface::kAudioKind ? velmora::webrtc::MediaKind::audio
                                                                               : velmora::webrtc::MediaKind::video)
    , m_enabled(enabled)
    , m_engine(std::move(engine))
    , m_onStop(std::move(onStop))
{}

NativeMediaTrack::~NativeMediaTrack()
{
    // After release() the map is empty, so no task is posted with a null track.
    for (auto &[sink, adapter] : std::exchange(m_sinks, {})) {
        m_engine->signalingThread()->PostTask([track = m_track, adapter = adapter] {
            static_cast<::webrtc::VideoTrackInterface *>(track.get())->RemoveSink(adapter.get());
        });
    }
    // A capture nobody holds any more ends, as a browser's would once collected.
    stop();
}

void NativeMediaTrack::release()
{
    stop();
    if (!m_track)
        return;
    m_engine->signalingThread()->PostTask([track = std::move(m_track), sinks = std::exchange(m_sinks, {})]() mutable {
        if (track->kind() == ::webrtc::MediaStreamTrackInterface::kVideoKind) {
            for (const auto &[sink, adapter] : sinks)
                static_cast<::webrtc::VideoTrackInterface *>(track.get())->RemoveSink(adapter.get());
        }
        // The adapters go after RemoveSink, as the library calls them through raw pointers.
        sinks.clear();
        track = nullptr;
    });
}

void NativeMediaTrack::setEnabled(bool enabled)
{
    m_enabled = enabled;
    if (!m_track)
        return;
    m_engine->signalingThread()->PostTask([track = m_track, enabled] { track->set_enabled(enabled); });
}

void NativeMediaTrack::stop()
{
    if (m_ended)
        return;
    m_ended = true;
    // The callback is taken out before it runs, so its captures are freed right afterwards.
    if (auto onStop = std::exchange(m_onStop, {}))
        onStop();
}

void NativeMediaTrack::addVideoSink(const std::shared_ptr<velmora::webrtc::VideoSink> &sink)
{
    // Sinks are keyed by address, and one that is already there keeps its adapter.
    if (!sink || !m_track || m_kind != velmora::webrtc::MediaKind::video || m_sinks.contains(sink.get()))
        return;
    auto adapter = std::make_shared<SinkAdapter>(sink);
    m_sinks.emplace(sink.get(), adapter);
    m_engine->signalingThread()->PostTask([track = m_track, adapter] {
        static_cast<::webrtc::VideoTrackInterface *>(track.get())->AddOrUpdateSink(adapter.get(), rtc::VideoSinkWants());
    });
}

void NativeMediaTrack::removeVideoSink(const std::shared_ptr<velmora::webrtc::VideoSink> &sink)
{
    auto found = m_sinks.find(sink.get());
    if (found == m_sinks.end())
        return;
    // The adapter lives until the library has let it go.
    m_engine->signalingThread()->PostTask([track = m_track, adapter = found->second] {
        static_cast<::webrtc::VideoTrackInterface *>(track.get())->RemoveSink(adapter.get());
    });
    // The posted task has its own hold on the adapter, so the entry can go at once.
    m_sinks.erase(found);
}

} // namespace velmora::plugins
