#pragma once

// A libwebrtc track behind the MediaStreamTrack interface. Internal to the plug-in.

#include "plugins/webrtc/library_namespace.h"
#include "core/webrtc/media_stream_track.h"

#include <api/media_stream_interface.h>
#include <api/scoped_refptr.h>
#include <rtc_base/thread.h>

#include <functional>
#include <map>
#include <memory>

namespace velmora::plugins {

class WebRtcEngine;

class NativeMediaTrack : public velmora::webrtc::MediaStreamTrack
{
public:
    // `enabled` is the track's state when it is wrapped; `onStop` ends a local capture (none for remote
    // tracks). Changes are carried out on the engine's signalling thread; the track holds the engine.
    NativeMediaTrack(rtc::scoped_refptr<::webrtc::MediaStreamTrackInterface> track, QString peerConnectionId,
                     bool enabled, std::shared_ptr<WebRtcEngine> engine, std::function<void()> onStop = {});
    ~NativeMediaTrack() override;

    QString id() const override { return m_id; }
    QString peerConnectionId() const override { return m_peerConnectionId; }
    velmora::webrtc::MediaKind kind() const override { return m_kind; }
    bool enabled() const override { return m_enabled; }
    void setEnabled(bool enabled) override;
    void stop() override;
    bool ended() const override { return m_ended; }
    void addVideoSink(const std::shared_ptr<velmora::webrtc::VideoSink> &sink) override;
    void removeVideoSink(const std::shared_ptr<velmora::webrtc::VideoSink> &sink) override;

    // Stops the track and lets go of the library's track on its signalling thread (the engine's end); the
    // track stays as an ended one without a library track.
    void release();

    const rtc::scoped_refptr<::webrtc::MediaStreamTrackInterface> &native() const { return m_track; }

private:
    class SinkAdapter;

    rtc::scoped_refptr<::webrtc::MediaStreamTrackInterface> m_track;
    QString m_id;
    QString m_peerConnectionId;
    velmora::webrtc::MediaKind m_kind;
    bool m_enabled;
    bool m_ended = false;
    std::shared_ptr<WebRtcEngine> m_engine;
    std::function<void()> m_onStop;
    std::map<velmora::webrtc::VideoSink *, std::shared_ptr<SinkAdapter>> m_sinks;
};

} // namespace velmora::plugins
