#include "plugins/webrtc/webrtc_service.h"

#include "core/log/log.h"
#include "core/platform/platform_exception.h"
#include "core/webrtc/media_constraints.h"
#include "core/webrtc/rtc_configuration.h"
#include "plugins/webrtc/desktop_capture.h"
#include "plugins/webrtc/local_media.h"
#include "plugins/webrtc/native_media_track.h"
#include "plugins/webrtc/native_peer_connection.h"
#include "plugins/webrtc/webrtc_engine.h"

namespace velmora::plugins {

WebRtcService::WebRtcService(QObject *parent, EngineFactory engineFactory)
    : QObject(parent)
    , m_engineFactory(engineFactory ? std::move(engineFactory) : EngineFactory([] {
        return std::make_shared<WebRtcEngine>(MediaSettings::fromEnvironment());
    }))
{}

WebRtcService::~WebRtcService()
{
    // Calls still held elsewhere (a page, a static of a test driver) do not keep the library's threads
    // running past the plug-in: they would outlive what the process ends at exit (OpenSSL among them).
    if (m_engine)
        m_engine->shutdown();
}

std::shared_ptr<WebRtcEngine> WebRtcService::sharedEngine()
{
    if (m_engine && m_engine->isShutDown())
        throw platform::PlatformException(QStringLiteral("webrtc-ended"), QStringLiteral("WebRTC has ended"));
    if (!m_engine) {
        m_engine = m_engineFactory();
        log::write(u"webrtc", u"engineCreated");
    }
    return m_engine;
}

WebRtcEngine &WebRtcService::engine()
{
    return *sharedEngine();
}

std::shared_ptr<velmora::webrtc::PeerConnection> WebRtcService::createPeerConnection(const QJsonObject &configuration)
{
    return NativePeerConnection::create(sharedEngine(), velmora::webrtc::RtcConfiguration::fromJson(configuration));
}

QCoro::Task<std::shared_ptr<velmora::webrtc::MediaStream>> WebRtcService::getUserMedia(QJsonObject constraints)
{
    const auto read = velmora::webrtc::MediaConstraints::fromJson(constraints);
    auto pending = captureUserMedia(sharedEngine(), read);
    std::shared_ptr<velmora::webrtc::MediaStream> stream = co_await std::move(pending);
    co_return stream;
}

QCoro::Task<std::shared_ptr<velmora::webrtc::MediaStream>> WebRtcService::getDisplayMedia(QJsonObject constraints)
{
    const auto read = velmora::webrtc::MediaConstraints::fromJson(constraints);
    auto pending = captureDisplay(sharedEngine(), read);
    std::shared_ptr<velmora::webrtc::MediaStream> stream = co_await std::move(pending);
    co_return stream;
}

QCoro::Task<QList<velmora::webrtc::DesktopCaptureSource>> WebRtcService::desktopCaptureSources(bool screens, bool windows,
                                                                                              QSize thumbnailSize)
{
    auto pending = listDesktopSources(screens, windows, thumbnailSize);
    QList<velmora::webrtc::DesktopCaptureSource> sources = co_await std::move(pending);
    co_return sources;
}

QCoro::Task<void> WebRtcService::mediaStreamTrackSetEnable(QString trackId, bool enabled, QString peerConnectionId)
{
    // Before the engine exists no track exists either: answering needs no engine.
    std::shared_ptr<NativeMediaTrack> track;
    if (m_engine)
        track = m_engine->findTrack(trackId, peerConnectionId);
    if (!track)
        throw platform::PlatformException(QStringLiteral("mediaStreamTrackSetEnable"),
                                          QStringLiteral("track %1 not found").arg(trackId));
    track->setEnabled(enabled);
    // Completes once the library has carried the switch out.
    std::function<Done()> settled = [] { return Done{}; };
    auto pending = m_engine->onSignalingThread<Done>(QStringLiteral("mediaStreamTrackSetEnable"), std::move(settled));
    co_await std::move(pending);
}

} // namespace velmora::plugins

// The header's meta-object code, compiled here instead of in a translation unit of its own.
#include "moc_webrtc_service.cpp"
