#include "plugins/webrtc/webrtc_engine.h"

#include "core/log/log.h"
#include "core/platform/platform_exception.h"
#include "plugins/webrtc/audio_codec_factories.h"
#include "plugins/webrtc/deferred_libavcodec.h"
#include "plugins/webrtc/deferred_library.h"
#include "plugins/webrtc/native_media_track.h"
#include "plugins/webrtc/native_peer_connection.h"
#include "plugins/webrtc/native_rtp.h"
#include "plugins/webrtc/synthetic_audio.h"
#include "plugins/webrtc/video_decoder_factory.h"

#include <api/create_peerconnection_factory.h>
#include <api/task_queue/default_task_queue_factory.h>
#include <api/video_codecs/builtin_video_encoder_factory.h>
#include <pc/srtp_session.h>
#include <rtc_base/event.h>
#include <rtc_base/logging.h>
#include <rtc_base/network_constants.h>
#include <rtc_base/ssl_stream_adapter.h>
#include <system_wrappers/include/field_trial.h>

#include <array>
#include <mutex>
#include <vector>

namespace velmora::plugins {

struct LibsrtpHold
{
    std::unique_ptr<cricket::SrtpSession> session;
};

namespace {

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

// An SRTP session that never protects a packet. libwebrtc initialises libsrtp with its first session and
// shuts it down after its last; Debian's libsrtp initialises NSS and runs its self-tests each time (a few
// hundred milliseconds on the network thread, where every handshake waits meanwhile). While this session
// lives, calls after the first find it initialised.
std::unique_ptr<cricket::SrtpSession> holdLibsrtp()
{
    auto session = std::make_unique<cricket::SrtpSession>();
    std::array<uint8_t, 30> key{}; // AES-CM 128 key and salt
    key.fill(0x5a);
    if (!session->SetSend(rtc::kSrtpAes128CmSha1_80, key.data(), key.size(), {}))
        log::write(u"webrtc", u"libsrtpNotHeld");
    return session;
}

// Runs `work` on `thread` and waits for it at most `limit`: false when it has not run by then (it still
// runs later, with what it owns).
template<typename Work>
bool runWithin(rtc::Thread *thread, Work work, std::chrono::milliseconds limit)
{
    auto done = std::make_shared<rtc::Event>();
    thread->PostTask([done, work = std::move(work)]() mutable {
        work();
        done->Set();
    });
    return done->Wait(webrtc::TimeDelta::Millis(limit.count()));
}

// The library's field trials, read when the factory is made; the library keeps the pointer, not a copy.
//
// WebRTC-MutedStateKillSwitch: by default, once a microphone track is switched off, the library tells the
// audio processing that its output goes unused, and the processing stops suppressing at once, while the
// next 10-20 ms of the microphone are still encoded and sent: a mute reached the others as a loud click of
// raw microphone sound. With the trial on, the processing keeps running while the microphone is off (it
// costs what it cost while on), so nothing unprocessed is sent after a mute begins.
constexpr char kFieldTrials[] = "WebRTC-MutedStateKillSwitch/Enabled/";

void setFieldTrials()
{
    static const bool set = [] {
        webrtc::field_trial::InitFieldTrialsFromString(kFieldTrials);
        return true;
    }();
    (void)set;
}

} // namespace

WebRtcEngine::WebRtcEngine(MediaSettings settings, AudioDeviceFactory audioDeviceFactory)
    : m_settings(settings)
    , m_taskQueueFactory(webrtc::CreateDefaultTaskQueueFactory())
{
    // The library's own log lines would go to stderr unredacted; some of them quote ICE server entries,
    // which carry TURN credentials. Failures reach the client as errors instead.
    rtc::LogMessage::LogToDebug(rtc::LS_NONE);
    // The network thread is the library's worker thread too: each received packet is handled on the thread
    // that read it, instead of being posted to a second thread (one wake-up less per packet, a few thousand
    // a second in a large meeting).
    m_networkThread = startThread(rtc::Thread::CreateWithSocketServer(), "velmora-rtc-network");
    m_signalingThread = startThread(rtc::Thread::Create(), "velmora-rtc-signaling");
    // First on the network thread, so that it is done before any connection's handshake.
    m_libsrtpHold = std::make_shared<LibsrtpHold>();
    m_networkThread->PostTask([hold = m_libsrtpHold] { hold->session = holdLibsrtp(); });

    if (!audioDeviceFactory && m_settings.microphone != MediaSettings::Microphone::system) {
        audioDeviceFactory = [settings = m_settings](webrtc::TaskQueueFactory *taskQueueFactory) {
            return createSyntheticAudioDevice(taskQueueFactory, settings);
        };
    }
    if (audioDeviceFactory) {
        m_audioDevice = m_networkThread->BlockingCall([&] { return audioDeviceFactory(m_taskQueueFactory.get()); });
        if (!m_audioDevice)
            throw platform::PlatformException(QStringLiteral("engine-failed"), QStringLiteral("no audio device module"));
    }

    setFieldTrials();
    m_factory = webrtc::CreatePeerConnectionFactory(
        m_networkThread.get(), m_networkThread.get(), m_signalingThread.get(), m_audioDevice,
        createAudioEncoderFactory(), createAudioDecoderFactory(),
        webrtc::CreateBuiltinVideoEncoderFactory(), createVideoDecoderFactory(h264Decodable()),
        nullptr /* audio mixer */, nullptr /* audio processing */);
    if (!m_factory)
        throw platform::PlatformException(QStringLiteral("engine-failed"), QStringLiteral("no peer connection factory"));

    if (m_settings.loopbackOnly) {
        // Every kind of network but loopback is ignored, so candidates gather on 127.0.0.1 only.
        webrtc::PeerConnectionFactoryInterface::Options options;
        options.network_ignore_mask = ~int(rtc::ADAPTER_TYPE_LOOPBACK);
        m_factory->SetOptions(options);
    }
}

WebRtcEngine::~WebRtcEngine()
{
    shutdown();
}

void WebRtcEngine::keepForTheProcess(const void *object)
{
    static std::mutex mutex;
    // Never freed: what it holds stays reachable for the rest of the process.
    static auto *kept = new std::vector<const void *>;
    const std::lock_guard lock(mutex);
    kept->push_back(object);
}

void WebRtcEngine::shutdown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    // The tracks first (their captures stop here, on the Qt thread), then the connections; these
    // releases and those posted earlier run before what follows.
    for (const auto &[key, weak] : std::exchange(m_tracks, {})) {
        if (const auto track = weak.lock())
            track->release();
    }
    for (const std::weak_ptr<NativePeerConnection> &weak : std::exchange(m_livePeerConnections, {})) {
        if (const auto peerConnection = weak.lock())
            peerConnection->close();
    }
    // The factory goes on the signalling thread; the audio device and libsrtp's hold on the network thread.
    // A thread still busy after the limit (a connection closing under a flood of work) is not waited for:
    // the process ends it.
    const bool signalingDone = runWithin(m_signalingThread.get(), [factory = std::move(m_factory)]() mutable {
        factory = nullptr;
    }, kShutdownLimit);
    // The closings are done: their wrappers go now, while the signalling thread still answers.
    if (signalingDone)
        m_retiredWrappers->release();
    const bool networkDone = runWithin(m_networkThread.get(), [device = std::move(m_audioDevice),
                                                                hold = std::move(m_libsrtpHold)]() mutable {
        device = nullptr;
        hold->session = nullptr;
    }, kShutdownLimit);
    if (!signalingDone || !networkDone) {
        log::write(u"webrtc", u"engineAbandoned",
                   {{QStringLiteral("signaling"), signalingDone}, {QStringLiteral("network"), networkDone}});
        // Stopping would join a thread that does not answer.
        m_threadsEnded = true;
        (void)m_signalingThread.release();
        (void)m_networkThread.release();
        return;
    }
    m_threadsEnded = true;
    m_signalingThread->Stop();
    m_networkThread->Stop();
    log::write(u"webrtc", u"engineEnded");
}

void RetiredWrappers::add(std::vector<std::shared_ptr<NativeRtpTransceiver>> wrappers)
{
    std::lock_guard lock(m_mutex);
    for (auto &wrapper : wrappers)
        m_wrappers.push_back(std::move(wrapper));
}

void RetiredWrappers::release()
{
    std::vector<std::shared_ptr<NativeRtpTransceiver>> released;
    {
        std::lock_guard lock(m_mutex);
        released.swap(m_wrappers);
    }
    released.clear();
}

void WebRtcEngine::registerPeerConnection(const std::shared_ptr<NativePeerConnection> &peerConnection)
{
    std::erase_if(m_livePeerConnections, [](const auto &weak) { return weak.expired(); });
    m_livePeerConnections.push_back(peerConnection);
}

void WebRtcEngine::registerTrack(const std::shared_ptr<NativeMediaTrack> &track)
{
    std::erase_if(m_tracks, [](const auto &entry) { return entry.second.expired(); });
    m_tracks[{track->peerConnectionId(), track->id()}] = track;
}

std::shared_ptr<NativeMediaTrack> WebRtcEngine::findTrack(const QString &trackId, const QString &peerConnectionId) const
{
    if (auto local = m_tracks.find({QString(), trackId}); local != m_tracks.end()) {
        if (auto track = local->second.lock())
            return track;
    }
    if (auto remote = m_tracks.find({peerConnectionId, trackId}); remote != m_tracks.end())
        return remote->second.lock();
    return nullptr;
}

} // namespace velmora::plugins
