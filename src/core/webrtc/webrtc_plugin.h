#pragma once

#include "core/state/providers.h"
#include "core/webrtc/desktop_capture_source.h"
#include "core/webrtc/media_stream.h"
#include "core/webrtc/peer_connection.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>

#include <memory>

namespace velmora::platform {

// The native side of the WebRTC stack, as registered by the host: peer connections, capture and screen
// sources behind the browser-shaped interface of core/webrtc. Used on the Qt thread. Operations complete
// when the native side has carried them out, within a time limit; a refusal or a time-out is thrown as a
// PlatformException (core/platform/platform_exception.h).
class WebRtcPlugin
{
public:
    virtual ~WebRtcPlugin() = default;

    // A peer connection from {"iceServers": [...]}. Throws PlatformException when the library refuses.
    virtual std::shared_ptr<webrtc::PeerConnection> createPeerConnection(const QJsonObject &configuration) = 0;

    // Captures the microphone and/or the camera as getUserMedia's constraints ask ({"audio": bool,
    // "video": false | {"width": {"ideal"}, ...}}); fails when nothing is asked for or a device is missing.
    virtual QCoro::Task<std::shared_ptr<webrtc::MediaStream>> getUserMedia(QJsonObject constraints) = 0;

    // Captures a screen or window: {"video": {"deviceId": {"exact": id}, "mandatory": {"frameRate": n}}},
    // or the first screen for {"video": true}. Fails for a source that does not exist.
    virtual QCoro::Task<std::shared_ptr<webrtc::MediaStream>> getDisplayMedia(QJsonObject constraints) = 0;

    // The screens and windows that can be captured, each with a PNG thumbnail of `thumbnailSize` (none
    // for an empty size).
    virtual QCoro::Task<QList<webrtc::DesktopCaptureSource>> desktopCaptureSources(bool screens, bool windows,
                                                                                   QSize thumbnailSize) = 0;

    // Switches the media track `trackId` of the peer connection `peerConnectionId` on or off.
    virtual QCoro::Task<void> mediaStreamTrackSetEnable(QString trackId, bool enabled, QString peerConnectionId) = 0;
};

// The WebRTC service of the plug-in registry (pluginRegistryProvider), none when it has none.
extern const state::Provider<WebRtcPlugin *> webRtcPluginProvider;

} // namespace velmora::platform

#define VelmoraWebRtcPlugin_iid "app.velmora.platform.WebRtcPlugin/2"
Q_DECLARE_INTERFACE(velmora::platform::WebRtcPlugin, VelmoraWebRtcPlugin_iid)
