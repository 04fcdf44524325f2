#pragma once

// The libwebrtc side of the WebRTC plug-in: the network, worker and signalling threads, the peer
// connection factory, the audio device and the tracks it knows by id. Internal to the plug-in (it includes
// libwebrtc headers; files that include it are built with DCHECK_ALWAYS_ON and QT_NO_KEYWORDS).
//
// Everything made from the engine (peer connections, tracks) holds it, so it ends on the Qt thread after
// the last of them, or earlier by shutdown() (the plug-in's end, before the process's own). Work posted to
// the library's threads never holds it.

#include "plugins/webrtc/library_namespace.h"
#include "plugins/webrtc/media_settings.h"
#include "plugins/webrtc/qt_thread.h"

#include <api/peer_connection_interface.h>
#include <api/scoped_refptr.h>
#include <api/task_queue/task_queue_factory.h>
#include <modules/audio_device/include/audio_device.h>
#include <rtc_base/thread.h>

#include <QCoro/QCoroTask>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

namespace velmora::plugins {

struct LibsrtpHold;
class NativeMediaTrack;
class NativePeerConnection;
class NativeRtpTransceiver;

// The wrappers of closed connections' transceivers. They hold the library's objects, whose release waits
// for the signalling thread: a closing hands them over once the library has closed the connection, and
// they are let go of on the Qt thread (they also hold tracks, which are the Qt thread's), later or at the
// engine's end, always before its threads stop. Any thread may add; release() on the Qt thread.
class RetiredWrappers
{
public:
    void add(std::vector<std::shared_ptr<NativeRtpTransceiver>> wrappers);
    void release();

private:
    std::mutex m_mutex;
    std::vector<std::shared_ptr<NativeRtpTransceiver>> m_wrappers;
};

class WebRtcEngine
{
public:
    // Makes the audio device module on the worker thread. Empty: the one the settings name.
    using AudioDeviceFactory =
        std::function<rtc::scoped_refptr<webrtc::AudioDeviceModule>(webrtc::TaskQueueFactory *taskQueueFactory)>;

    // Starts the threads and makes the factory; throws PlatformException when that fails.
    explicit WebRtcEngine(MediaSettings settings, AudioDeviceFactory audioDeviceFactory = {});
    ~WebRtcEngine(); // shutdown()

    // How long the end waits for each library thread at most.
    static constexpr std::chrono::milliseconds kShutdownLimit{1500};

    // Ends the library now, whoever still holds the engine: every peer connection is closed and every
    // track stopped and let go of, then the threads end. Each wait on a library thread is bounded by
    // kShutdownLimit; a thread that does not answer in time is left to the process's exit. Afterwards
    // the engine makes nothing (the plug-in's operations fail). Idempotent; Qt thread.
    void shutdown();
    bool isShutDown() const { return m_shutDown; }

    // Lets go of a library object that a wrapper holds. Its release waits for the signalling thread, which
    // no longer answers once the engine's threads have ended: a wrapper that outlives them (held across an
    // await that finished after the end) keeps the object for the rest of the process instead of waiting
    // for ever. Any thread.
    template<typename T>
    void letGo(rtc::scoped_refptr<T> &object) const
    {
        if (m_threadsEnded)
            keepForTheProcess(object.release());
        object = nullptr;
    }

    // Holds `object` until the process ends, reachable, so that the leak check does not count it.
    static void keepForTheProcess(const void *object);

    WebRtcEngine(const WebRtcEngine &) = delete;
    WebRtcEngine &operator=(const WebRtcEngine &) = delete;

    const MediaSettings &settings() const { return m_settings; }
    webrtc::PeerConnectionFactoryInterface *factory() const { return m_factory.get(); }
    rtc::Thread *signalingThread() const { return m_signalingThread.get(); }

    // "pc-1", "pc-2", ...
    QString nextPeerConnectionId() { return QStringLiteral("pc-%1").arg(++m_peerConnections); }
    // Peer connections for as long as they live (shutdown() closes them).
    void registerPeerConnection(const std::shared_ptr<NativePeerConnection> &peerConnection);
    const std::shared_ptr<RetiredWrappers> &retiredWrappers() const { return m_retiredWrappers; }

    // Tracks by id: local ones (peer connection id empty) and those of a peer connection, for as long as
    // they live.
    void registerTrack(const std::shared_ptr<NativeMediaTrack> &track);
    // A local track with this id first, else the track of that peer connection; null when neither exists.
    std::shared_ptr<NativeMediaTrack> findTrack(const QString &trackId, const QString &peerConnectionId) const;

    // Runs `work` on the signalling thread and completes on the Qt thread with its result, or fails with
    // what it threw (a PlatformException) or with a time-out after kOperationLimit.
    template<typename T>
    QCoro::Task<T> onSignalingThread(QString operation, std::function<T()> work)
    {
        auto result = LibraryResult<T>::make();
        m_signalingThread->PostTask([result, work = std::move(work)] {
            try {
                result->resolve(work());
            } catch (const platform::PlatformException &e) {
                result->reject(e.code(), e.message());
            }
        });
        auto pending = result->result(std::move(operation), kOperationLimit);
        T value = co_await std::move(pending);
        co_return value;
    }

private:
    MediaSettings m_settings;
    std::unique_ptr<webrtc::TaskQueueFactory> m_taskQueueFactory;
    std::unique_ptr<rtc::Thread> m_networkThread; // the library's worker thread too
    std::unique_ptr<rtc::Thread> m_signalingThread;
    rtc::scoped_refptr<webrtc::AudioDeviceModule> m_audioDevice;
    rtc::scoped_refptr<webrtc::PeerConnectionFactoryInterface> m_factory;
    // Shared with the network thread's task that fills it, so that an engine abandoned before that task
    // ran is never written to after it is gone.
    std::shared_ptr<LibsrtpHold> m_libsrtpHold; // contents: network thread only
    int m_peerConnections = 0;
    bool m_shutDown = false;
    std::atomic<bool> m_threadsEnded = false;
    std::shared_ptr<RetiredWrappers> m_retiredWrappers = std::make_shared<RetiredWrappers>();
    std::vector<std::weak_ptr<NativePeerConnection>> m_livePeerConnections;
    std::map<std::pair<QString, QString>, std::weak_ptr<NativeMediaTrack>> m_tracks;
};

} // namespace velmora::plugins
