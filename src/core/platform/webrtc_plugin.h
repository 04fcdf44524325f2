#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

namespace velmora::platform {

// The native side of the WebRTC stack, as registered by the host. Operations complete when the native side
// has carried them out; a refusal is thrown as a PlatformException (core/platform/platform_exception.h).
class WebRtcPlugin
{
public:
    virtual ~WebRtcPlugin() = default;

    // Switches the media track `trackId` of the peer connection `peerConnectionId` on or off.
    virtual QCoro::Task<void> mediaStreamTrackSetEnable(QString trackId, bool enabled, QString peerConnectionId) = 0;
};

} // namespace velmora::platform

#define VelmoraWebRtcPlugin_iid "app.velmora.platform.WebRtcPlugin/1"
Q_DECLARE_INTERFACE(velmora::platform::WebRtcPlugin, VelmoraWebRtcPlugin_iid)
