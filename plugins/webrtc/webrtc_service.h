#pragma once

// The WebRTC plug-in as the host registers it. This header stays free of libwebrtc headers; the engine
// (webrtc_engine.h) is internal to the plug-in.

#include "core/webrtc/webrtc_plugin.h"

#include <QObject>

#include <functional>
#include <memory>

namespace velmora::plugins {

class WebRtcEngine;

class WebRtcService : public QObject, public platform::WebRtcPlugin
{
    Q_OBJECT
    Q_INTERFACES(velmora::platform::WebRtcPlugin)
public:
    // Makes the engine on first use; empty: the engine on the devices the environment names
    // (MediaSettings::fromEnvironment).
    using EngineFactory = std::function<std::shared_ptr<WebRtcEngine>()>;

    explicit WebRtcService(QObject *parent = nullptr, EngineFactory engineFactory = {});
    ~WebRtcService() override;

    std::shared_ptr<velmora::webrtc::PeerConnection> createPeerConnection(const QJsonObject &configuration) override;
    QCoro::Task<std::shared_ptr<velmora::webrtc::MediaStream>> getUserMedia(QJsonObject constraints) override;
    QCoro::Task<std::shared_ptr<velmora::webrtc::MediaStream>> getDisplayMedia(QJsonObject constraints) override;
    QCoro::Task<QList<velmora::webrtc::DesktopCaptureSource>> desktopCaptureSources(bool screens, bool windows,
                                                                           QSize thumbnailSize) override;
    QCoro::Task<void> mediaStreamTrackSetEnable(QString trackId, bool enabled, QString peerConnectionId) override;

    // The engine, made on the first call.
    WebRtcEngine &engine();
    bool hasEngine() const { return m_engine != nullptr; }

private:
    std::shared_ptr<WebRtcEngine> sharedEngine();

    EngineFactory m_engineFactory;
    std::shared_ptr<WebRtcEngine> m_engine;
};

} // namespace velmora::plugins
