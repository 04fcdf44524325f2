#include "plugins/webrtc/webrtc_engine.h"

#include "core/log/log.h"
#include "core/platform/platform_exception.h"
#include "plugins/webrtc/deferred_libavcodec.h"
#include "plugins/webrtc/deferred_library.h"
#include "plugins/webrtc/video_decoder_factory.h"

#include <api/audio_codecs/builtin_audio_decoder_factory.h>
#include <api/audio_codecs/builtin_audio_encoder_factory.h>
#include <api/create_peerconnection_factory.h>
#include <api/task_queue/default_task_queue_factory.h>
#include <api/video_codecs/builtin_video_encoder_factory.h>

#include <QCoroSignal>
#include <QObject>
#include <QPointer>
#include <QString>

namespace velmora::plugins {

namespace {

// Carries the end of a task on the signalling thread back to the GUI thread.
class Completion : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void done();
};

std::unique_ptr<rtc::Thread> startThread(std::unique_ptr<rtc::Thread> thread, const char *name)
{
    thread->SetName(name, nullptr);
    if (!thread->Start())
        throw platform::PlatformException(QStringLiteral("engine-failed"), QStringLiteral("cannot start %1").arg(QLatin1String(name)));
    return thread;
}

// Whether libwebrtc's H.264 decoder can be offered: only when libavcodec opens. Without it calls still
// start, on the other codecs.
bool h264Decodable()
{
    try {
        openLibavcodec();
        return true;
    } catch (const LibraryUnavailable &e) {
        log::write(u"webrtc", u"h264DecodingUnavailable", {{QStringLiteral("reason"), e.message()}});
        return false;
    }
}

} // namespace

WebRtcEngine::WebRtcEngine(AudioDeviceFactory audioDeviceFactory)
    : m_taskQueueFactory(webrtc::CreateDefaultTaskQueueFactory())
{
    m_networkThread = startThread(rtc::Thread::CreateWithSocketServer(), "velmora-rtc-network");
    m_workerThread = startThread(rtc::Thread::Create(), "velmora-rtc-worker");
    m_signalingThread = startThread(rtc::Thread::Create(), "velmora-rtc-signaling");

    if (audioDeviceFactory) {
        m_audioDevice = m_workerThread->BlockingCall([&] { return audioDeviceFactory(m_taskQueueFactory.get()); });
        if (!m_audioDevice)
            throw platform::PlatformException(QStringLiteral("engine-failed"), QStringLiteral("no audio device module"));
    }

    m_factory = webrtc::CreatePeerConnectionFactory(
        m_networkThread.get(), m_workerThread.get(), m_signalingThread.get(), m_audioDevice,
        webrtc::CreateBuiltinAudioEncoderFactory(), webrtc::CreateBuiltinAudioDecoderFactory(),
        webrtc::CreateBuiltinVideoEncoderFactory(), createVideoDecoderFactory(h264Decodable()),
        nullptr /* audio mixer */, nullptr /* audio processing */);
    if (!m_factory)
        throw platform::PlatformException(QStringLiteral("engine-failed"), QStringLiteral("no peer connection factory"));
}

WebRtcEngine::~WebRtcEngine()
{
    m_tracks.clear();
    m_factory = nullptr;
    if (m_audioDevice)
        m_workerThread->BlockingCall([this] { m_audioDevice = nullptr; });
    m_signalingThread->Stop();
    m_workerThread->Stop();
    m_networkThread->Stop();
}

void WebRtcEngine::addTrack(rtc::scoped_refptr<webrtc::MediaStreamTrackInterface> track,
                            const std::string &peerConnectionId)
{
    const std::string id = track->id();
    m_tracks[{peerConnectionId, id}] = std::move(track);
}

void WebRtcEngine::removeTrack(const std::string &trackId, const std::string &peerConnectionId)
{
    m_tracks.erase({peerConnectionId, trackId});
}

rtc::scoped_refptr<webrtc::MediaStreamTrackInterface> WebRtcEngine::findTrack(const std::string &trackId,
                                                                             const std::string &peerConnectionId) const
{
    if (auto local = m_tracks.find({std::string(), trackId}); local != m_tracks.end())
        return local->second;
    if (auto remote = m_tracks.find({peerConnectionId, trackId}); remote != m_tracks.end())
        return remote->second;
    return nullptr;
}

QCoro::Task<void> WebRtcEngine::onSignalingThread(std::function<void()> work)
{
    auto *completion = new Completion;
    auto done = qCoro(completion, &Completion::done);
    m_signalingThread->PostTask([work = std::move(work), completion]() {
        work();
        // Queued to the completion's (GUI) thread.
        QMetaObject::invokeMethod(completion, [completion] { Q_EMIT completion->done(); }, Qt::QueuedConnection);
    });
    co_await std::move(done);
    completion->deleteLater();
}

} // namespace velmora::plugins

#include "webrtc_engine.moc"
