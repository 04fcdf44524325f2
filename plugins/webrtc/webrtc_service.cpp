#include "plugins/webrtc/webrtc_service.h"

#include "core/log/log.h"
#include "core/platform/platform_exception.h"
#include "plugins/webrtc/webrtc_engine.h"

namespace velmora::plugins {

WebRtcService::WebRtcService(QObject *parent, EngineFactory engineFactory)
    : QObject(parent)
    , m_engineFactory(engineFactory ? std::move(engineFactory)
                                    : EngineFactory([] { return std::make_unique<WebRtcEngine>(); }))
{}

WebRtcService::~WebRtcService() = default;

WebRtcEngine &WebRtcService::engine()
{
    if (!m_engine) {
        m_engine = m_engineFactory();
        log::write(u"webrtc", u"engineCreated");
    }
    return *m_engine;
}

QCoro::Task<void> WebRtcService::mediaStreamTrackSetEnable(QString trackId, bool enabled, QString peerConnectionId)
{
    // Before the engine exists no track exists either: answering needs no engine. (Named locals only: a
    // conditional expression of temporaries inside a coroutine is destroyed twice by GCC 12.)
    rtc::scoped_refptr<webrtc::MediaStreamTrackInterface> track;
    if (m_engine)
        track = m_engine->findTrack(trackId.toStdString(), peerConnectionId.toStdString());
    if (!track)
        throw platform::PlatformException(QStringLiteral("mediaStreamTrackSetEnable"),
                                          QStringLiteral("track %1 not found").arg(trackId));
    std::function<void()> work = [track, enabled] { track->set_enabled(enabled); };
    co_await m_engine->onSignalingThread(std::move(work));
}

} // namespace velmora::plugins
