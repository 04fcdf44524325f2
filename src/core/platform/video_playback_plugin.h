#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QWidget;

namespace velmora::platform {

// One video player of the native side, streaming a network video into a view of its own. Operations
// that fail throw PlatformException (core/platform/platform_exception.h).
class VideoPlayer
{
public:
    struct Callbacks
    {
        // Playback failed after it had started (the stream broke, the codec gave up).
        std::function<void(QString message)> failed;
    };

    virtual ~VideoPlayer() = default;

    // Replaces the callbacks; they are called on the GUI thread and never after the player is destroyed.
    virtual void setCallbacks(Callbacks callbacks) = 0;
    // The widget that shows the picture, made as a child of `parent` (which owns it). One per player.
    virtual QWidget *createView(QWidget *parent) = 0;
    // Opens the http or https `url` and completes once it can be played; throws when it cannot (another
    // scheme, no such video, an unknown format), also when the player is destroyed meanwhile.
    virtual QCoro::Task<void> initialize(QUrl url) = 0;
    // Starts playing what initialize() opened.
    virtual QCoro::Task<void> play() = 0;
};

// Video playback of the desktop. The service that plays audio gives it (core/platform/platform_providers.h:
// videoPlaybackPluginProvider), so that one media library holds both.
class VideoPlaybackPlugin
{
public:
    virtual ~VideoPlaybackPlugin() = default;

    virtual std::unique_ptr<VideoPlayer> createVideoPlayer() = 0;
};

} // namespace velmora::platform

#define VelmoraVideoPlaybackPlugin_iid "app.velmora.platform.VideoPlaybackPlugin/1"
Q_DECLARE_INTERFACE(velmora::platform::VideoPlaybackPlugin, VelmoraVideoPlaybackPlugin_iid)
