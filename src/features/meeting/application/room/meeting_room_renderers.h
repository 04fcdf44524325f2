#pragma once

// The meeting page's video renderers: the own preview and the remote audio mix (made at the start-up,
// released with the page), and one renderer per remote user with video, made when the user's stream
// shows video and released when it goes, each bound with a first-frame watchdog that rebinds once when
// no frame came within 3 s. Renderers nobody took into a view go with this object.

#include "features/meeting/application/room/meeting_room_context.h"

#include "core/async/single_shot_timer.h"
#include "core/webrtc/media_stream.h"
#include "core/webrtc/video_renderer.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QPointer>

#include <chrono>
#include <map>
#include <memory>

namespace velmora::meeting {

class MeetingRoomRenderers
{
public:
    static constexpr std::chrono::milliseconds kFirstFrameWatchdog{3000};

    explicit MeetingRoomRenderers(MeetingRoomContext &context);
    ~MeetingRoomRenderers();

    webrtc::VideoRenderer *localRenderer() const { return _localRenderer; }
    webrtc::VideoRenderer *galleryRenderer(qint64 userId) const { return _galleryRenderers.value(userId).data(); }
    QList<qint64> galleryRendererUserIds() const { return _galleryRenderers.keys(); }
    // "3:v1,5:v0": each remote renderer's user and the video tracks of its stream.
    QString galleryText() const;

    // The own preview and the remote mix, made through the page's hook; a failure is passed on.
    QCoro::Task<> prepareCoreRenderers();
    // Binds the own preview or the mix to `stream` (none unbinds); true when that changed the binding.
    bool showLocal(const webrtc::MediaStreamPtr &stream);
    bool showMix(const webrtc::MediaStreamPtr &stream);

    // One renderer per remote user whose stream has video, bound to it, and none for the others or for
    // the local preview's stream; completes with whether any renderer was made, bound, unbound or
    // removed.
    QCoro::Task<bool> syncGalleryRenderers();
    // Each remote renderer already on its user's stream gets it again.
    void rebindGalleryVideo();

    // Every remote renderer released and every watchdog stopped.
    void disposeGalleryRenderers();
    // The two core renderers unbound (the page's end), then released (after the media, once).
    void unbindCoreRenderers();
    void disposeCoreRenderersOnce();

private:
    QCoro::Task<webrtc::VideoRenderer *> makeRenderer();
    void _scheduleRemoteFirstFrameWatchdog(webrtc::VideoRenderer *renderer, const webrtc::MediaStreamPtr &stream,
                                           qint64 userId);
    void _cancelRemoteFirstFrameWatchdog(qint64 userId);
    void onFirstFrameWatchdog(QPointer<webrtc::VideoRenderer> renderer, webrtc::MediaStreamPtr stream, qint64 userId);

    MeetingRoomContext &m_context;
    QPointer<webrtc::VideoRenderer> _localRenderer;
    QPointer<webrtc::VideoRenderer> _remoteMixRenderer;
    QMap<qint64, QPointer<webrtc::VideoRenderer>> _galleryRenderers;
    // The video track each gallery renderer was bound for, its stream's newest then: a member offered
    // again under a new SFU session gains a new one, which the renderer is bound to afresh.
    QMap<qint64, webrtc::MediaStreamTrackPtr> m_boundVideoTracks;
    std::map<qint64, std::unique_ptr<async::SingleShotTimer>> _firstFrameWatchdogs;
    bool _coreRenderersDisposed = false;
};

} // namespace velmora::meeting
