/*
 * Owns the video renderers of the meeting page: one for the own preview, one for the remote mix
 * and one per remote user with video. prepareCoreRenderers() makes the first two, and showLocal()
 * and showMix() do nothing until it has. syncGalleryRenderers() brings the remote ones in line
 * with the peer's streams and starts a first-frame watchdog for each user it binds.
 * _galleryRenderers, m_boundVideoTracks and _firstFrameWatchdogs share the user id as key and have
 * to be changed together.
 */
#include "features/meeting/application/room/meeting_room_renderers.h"

#include "features/meeting/application/room/meeting_room_peer.h"
#include "features/meeting/application/room/meeting_stage_tiles.h"

#include "core/async/time_source.h"
#include "core/log/log.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace velmora::meeting {
namespace {

int videoTrackCount(const webrtc::MediaStreamPtr &stream)
{
    return stream ? int(stream->videoTracks().size()) : 0;
}

// Attaches the stream's newest video track on a fresh sink (a renderer whose first frame never came gets
// one again). Never through none: the picture shown stays until the track's first frame replaces it.
void rebind(webrtc::VideoRenderer *renderer, const webrtc::MediaStreamPtr &stream)
{
    renderer->setStream(stream);
}

// Detaches the stream at once but deletes the renderer only when control returns to the event
// loop, so a caller further up the stack may still hold the pointer.
void release(const QPointer<webrtc::VideoRenderer> &renderer)
{
    if (!renderer)
        return;
    renderer->setStream(nullptr);
    renderer->deleteLater();
}

} // namespace

MeetingRoomRenderers::MeetingRoomRenderers(MeetingRoomContext &context)
    : m_context(context)
{ }

MeetingRoomRenderers::~MeetingRoomRenderers()
{
    // The pointers turn null when a renderer is deleted elsewhere, and deleting null does nothing.
    for (const QPointer<webrtc::VideoRenderer> &renderer : {_localRenderer, _remoteMixRenderer})
        delete renderer.data();
    for (const QPointer<webrtc::VideoRenderer> &renderer : std::as_const(_galleryRenderers))
        delete renderer.data();
}

// Gives user id and video track count for the log or a comparison, such as "7:v1,12:v0"; a
// renderer that is gone or has no stream counts 0.
QString MeetingRoomRenderers::galleryText() const
{
    QStringList renderers;
    for (auto it = _galleryRenderers.cbegin(); it != _galleryRenderers.cend(); ++it)
        renderers.append(QString::number(it.key()) + u":v"_s
                         + QString::number(it.value() ? videoTrackCount(it.value()->stream()) : 0));
    return renderers.join(u',');
}

// The renderer belongs to the caller, who must store it or delete it. A hook, where one is set,
// takes the place of the plain constructor.
QCoro::Task<webrtc::VideoRenderer *> MeetingRoomRenderers::makeRenderer()
{
    if (!m_context.hooks().createRenderer)
        co_return new webrtc::VideoRenderer;
    auto creating = m_context.hooks().createRenderer();
    co_return co_await creating;
}

QCoro::Task<> MeetingRoomRenderers::prepareCoreRenderers()
{
    // Making a renderer may wait, and the page can close meanwhile. The context's end is the sign
    // that the members must not be touched any more, so the new renderer is then deleted instead
    // of stored.
    const QPointer<MeetingRoomContext> guard(&m_context);
    m_context.logFlow(u"prepareRtcPreview.start"_s);
    for (QPointer<webrtc::VideoRenderer> *slot : {&_localRenderer, &_remoteMixRenderer}) {
        auto making = makeRenderer();
        webrtc::VideoRenderer *made = co_await making;
        if (!guard) {
            delete made;
            co_return;
        }
        made->setStream(nullptr);
        *slot = made;
    }
    m_context.requestRebuild();
    m_context.logFlow(u"prepareRtcPreview.done"_s);
}

bool MeetingRoomRenderers::showLocal(const webrtc::MediaStreamPtr &stream)
{
    // False means that nothing changed, either because the stream is already shown or because
    // there is no renderer yet. In the second case the stream is not remembered, so the caller has
    // to offer it again.
    if (!_localRenderer || _localRenderer->stream() == stream)
        return false;
    _localRenderer->setStream(stream);
    return true;
}

bool MeetingRoomRenderers::showMix(const webrtc::MediaStreamPtr &stream)
{
    if (!_remoteMixRenderer || _remoteMixRenderer->stream() == stream)
        return false;
    _remoteMixRenderer->setStream(stream);
    return true;
}

// Works in two passes: the first drops or empties renderers whose stream is gone or has no video,
// the second makes and binds those that are needed. The result tells whether anything changed. Two
// runs can overlap, because the second pass may wait for a renderer.
QCoro::Task<bool> MeetingRoomRenderers::syncGalleryRenderers()
{
    const QPointer<MeetingRoomContext> guard(&m_context);
    const std::shared_ptr<MeetingRoomPeer> peer = m_context.peer();
    if (!peer || !m_context.pageShown())
        co_return false;
    // Copies of the peer's state, so the iteration below stays valid even if the peer's streams
    // change during a wait.
    const QMap<qint64, webrtc::MediaStreamPtr> remotes = peer->remoteStreamsByUserId();
    const webrtc::MediaStreamPtr local = peer->localPreviewStream();
    bool changed = false;

    // keys() returns a list of its own, so entries can be removed from the map inside the loop.
    for (const qint64 userId : _galleryRenderers.keys()) {
        const QPointer<webrtc::VideoRenderer> renderer = _galleryRenderers.value(userId);
        const webrtc::MediaStreamPtr stream = remotes.value(userId);
        // A user without a stream loses the renderer altogether. One whose stream merely has no
        // video keeps it, emptied, so that it can be used again when the camera comes back.
        if (!stream || stream == local) {
            _cancelRemoteFirstFrameWatchdog(userId);
            _galleryRenderers.remove(userId);
            m_boundVideoTracks.remove(userId);
            release(renderer);
            changed = true;
        } else if (!meetingStreamHasVideo(stream)) {
            _cancelRemoteFirstFrameWatchdog(userId);
            if (renderer && renderer->stream()) {
                renderer->setStream(nullptr);
                // Forgetting the track makes the second pass bind again even if the same track
                // returns.
                m_boundVideoTracks.remove(userId);
                changed = true;
            }
        }
    }

    for (auto it = remotes.cbegin(); it != remotes.cend(); ++it) {
        const qint64 userId = it.key();
        const webrtc::MediaStreamPtr &stream = it.value();
        if (!meetingStreamHasVideo(stream))
            continue;
        if (stream == local) {
            _cancelRemoteFirstFrameWatchdog(userId);
            if (const QPointer<webrtc::VideoRenderer> renderer = _galleryRenderers.value(userId);
                renderer && renderer->stream()) {
                renderer->setStream(nullptr);
                m_boundVideoTracks.remove(userId);
            }
            changed = true;
            continue;
        }
        QPointer<webrtc::VideoRenderer> renderer = _galleryRenderers.value(userId);
        if (!renderer) {
            auto creating = makeRenderer();
            webrtc::VideoRenderer *made = co_await creating;
            // Nothing owns the new renderer yet, so it is deleted here; changes made before the
            // wait are still reported.
            if (!guard || !m_context.pageShown()) {
                delete made;
                co_return changed;
            }
            if (const QPointer<webrtc::VideoRenderer> meanwhile = _galleryRenderers.value(userId)) {
                // An overlapping sync (the refresh after connecting) made one first.
                delete made;
                renderer = meanwhile;
            } else {
                renderer = made;
                _galleryRenderers.insert(userId, renderer);
                m_boundVideoTracks.remove(userId);
                changed = true;
            }
        }
        // Comparing the stream alone is not enough, since a stream can get a new video track. With
        // track A bound and B now the newest, the stream is equal but the track differs, so it is
        // bound again. Video is tested once more because it may have ended during the wait.
        const webrtc::MediaStreamTrackPtr video = stream ? stream->newestVideoTrack() : nullptr;
        if (!meetingStreamHasVideo(stream)
            || (renderer->stream() == stream && m_boundVideoTracks.value(userId) == video)) {
            _scheduleRemoteFirstFrameWatchdog(renderer, stream, userId);
            continue;
        }
        rebind(renderer, stream);
        m_boundVideoTracks.insert(userId, video);
        _scheduleRemoteFirstFrameWatchdog(renderer, stream, userId);
        changed = true;
    }
    co_return changed;
}

void MeetingRoomRenderers::_scheduleRemoteFirstFrameWatchdog(webrtc::VideoRenderer *renderer,
                                                             const webrtc::MediaStreamPtr &stream, qint64 userId)
{
    // One watchdog per user: while one runs, a further request is ignored, even for another
    // stream. The running one then finds its stream replaced and does nothing, and a later sync
    // can start the next.
    if (!m_context.pageShown() || _firstFrameWatchdogs.count(userId))
        return;
    auto timer = std::make_unique<async::SingleShotTimer>();
    const QPointer<webrtc::VideoRenderer> watched(renderer);
    timer->start(kFirstFrameWatchdog,
                 [this, watched, stream, userId] { onFirstFrameWatchdog(watched, stream, userId); });
    _firstFrameWatchdogs.emplace(userId, std::move(timer));
}

void MeetingRoomRenderers::_cancelRemoteFirstFrameWatchdog(qint64 userId)
{
    const auto it = _firstFrameWatchdogs.find(userId);
    if (it == _firstFrameWatchdogs.end())
        return;
    // Destroying the timer is what cancels it.
    _firstFrameWatchdogs.erase(it);
}

// Takes its arguments by value because erasing the entry destroys the timer that is calling, and
// the captured values may go with it.
void MeetingRoomRenderers::onFirstFrameWatchdog(QPointer<webrtc::VideoRenderer> renderer, webrtc::MediaStreamPtr stream,
                                                qint64 userId)
{
    // The watchdog that fired is the one kept for the user: a cancelled one never fires.
    _firstFrameWatchdogs.erase(userId);
    // The renderer may have been replaced, emptied or given another stream since the watchdog
    // started; its finding then says nothing about the present picture.
    if (!m_context.pageShown() || !renderer || _galleryRenderers.value(userId) != renderer
        || renderer->stream() != stream || !meetingStreamHasVideo(stream))
        return;
    // A frame kept from the track it replaced does not count: the track bound now must have shown one.
    if (renderer->trackFrameShown())
        return;
    log::writeRaw(u"meeting_in_call",
                  u"firstFrame watchdog rebind uid=%1 size=%2x%3 stream=%4"_s.arg(userId)
                      .arg(renderer->videoWidth())
                      .arg(renderer->videoHeight())
                      .arg(stream->id()));
    // Binds once more and starts no new watchdog itself; that is left to the next sync.
    rebind(renderer, stream);
    m_context.requestRebuild();
}

void MeetingRoomRenderers::rebindGalleryVideo()
{
    const std::shared_ptr<MeetingRoomPeer> peer = m_context.peer();
    if (!peer || !m_context.pageShown())
        return;
    const QMap<qint64, webrtc::MediaStreamPtr> remotes = peer->remoteStreamsByUserId();
    for (auto it = _galleryRenderers.cbegin(); it != _galleryRenderers.cend(); ++it) {
        const webrtc::MediaStreamPtr stream = remotes.value(it.key());
        // Renderers that are not yet on the peer's present stream are passed over, as binding
        // those is the work of syncGalleryRenderers().
        if (it.value() && meetingStreamHasVideo(stream) && it.value()->stream() == stream)
            rebind(it.value(), stream);
    }
    m_context.requestRebuild();
}

// Empties all three maps together, so the next sync builds the gallery from nothing.
// MeetingRoomRecovery::tryOnce relies on this before it puts a new peer in place. Calling it with
// an empty gallery does nothing.
void MeetingRoomRenderers::disposeGalleryRenderers()
{
    for (auto &[userId, timer] : _firstFrameWatchdogs)
        timer->stop();
    _firstFrameWatchdogs.clear();
    for (const QPointer<webrtc::VideoRenderer> &renderer : std::as_const(_galleryRenderers))
        release(renderer);
    _galleryRenderers.clear();
    m_boundVideoTracks.clear();
}

// Takes the streams away but keeps both renderers, so showLocal() and showMix() can bind them
// again.
void MeetingRoomRenderers::unbindCoreRenderers()
{
    for (const QPointer<webrtc::VideoRenderer> &renderer : {_localRenderer, _remoteMixRenderer}) {
        if (renderer)
            renderer->setStream(nullptr);
    }
}

void MeetingRoomRenderers::disposeCoreRenderersOnce()
{
    if (_coreRenderersDisposed)
        return;
    // Set before the release, so a second call returns at once when several endings meet.
    _coreRenderersDisposed = true;
    for (QPointer<webrtc::VideoRenderer> *renderer : {&_localRenderer, &_remoteMixRenderer}) {
        if (*renderer)
            (*renderer)->deleteLater();
        *renderer = nullptr;
    }
}

} // namespace velmora::meeting
