#pragma once

// The libwebrtc side of the WebRTC plug-in: the network, worker and signalling threads, the peer
// connection factory and the tracks it knows by id. Internal to the plug-in (it includes libwebrtc headers;
// files that include it are built with DCHECK_ALWAYS_ON and QT_NO_KEYWORDS).

#include <api/media_stream_interface.h>
#include <api/peer_connection_interface.h>
#include <api/scoped_refptr.h>
#include <api/task_queue/task_queue_factory.h>
#include <modules/audio_device/include/audio_device.h>
#include <rtc_base/thread.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace velmora::plugins {

class WebRtcEngine
{
public:
    // Makes the audio device module on the worker thread. Empty: the system's audio devices.
    using AudioDeviceFactory =
        std::function<rtc::scoped_refptr<webrtc::AudioDeviceModule>(webrtc::TaskQueueFactory *taskQueueFactory)>;

    // Starts the threads and makes the factory; throws PlatformException when that fails.
    explicit WebRtcEngine(AudioDeviceFactory audioDeviceFactory = {});
    ~WebRtcEngine();

    WebRtcEngine(const WebRtcEngine &) = delete;
    WebRtcEngine &operator=(const WebRtcEngine &) = delete;

    webrtc::PeerConnectionFactoryInterface *factory() const { return m_factory.get(); }
    rtc::Thread *signalingThread() const { return m_signalingThread.get(); }

    // Tracks by id: local ones (peerConnectionId empty) and those of a peer connection.
    void addTrack(rtc::scoped_refptr<webrtc::MediaStreamTrackInterface> track, const std::string &peerConnectionId);
    void removeTrack(const std::string &trackId, const std::string &peerConnectionId);
    // A local track with this id first, else the track of that peer connection; null when neither exists.
    rtc::scoped_refptr<webrtc::MediaStreamTrackInterface> findTrack(const std::string &trackId,
                                                                   const std::string &peerConnectionId) const;

    // Runs `work` on the signalling thread and completes on the calling (GUI) thread afterwards.
    QCoro::Task<void> onSignalingThread(std::function<void()> work);

private:
    std::unique_ptr<webrtc::TaskQueueFactory> m_taskQueueFactory;
    std::unique_ptr<rtc::Thread> m_networkThread;
    std::unique_ptr<rtc::Thread> m_workerThread;
    std::unique_ptr<rtc::Thread> m_signalingThread;
    rtc::scoped_refptr<webrtc::AudioDeviceModule> m_audioDevice;
    rtc::scoped_refptr<webrtc::PeerConnectionFactoryInterface> m_factory;
    // (peer connection id, track id) -> track; local tracks under an empty peer connection id.
    std::map<std::pair<std::string, std::string>, rtc::scoped_refptr<webrtc::MediaStreamTrackInterface>> m_tracks;
};

} // namespace velmora::plugins
