// Tiles and media binding: the stage's tiles, the own preview, the remote audio mix and the speaker, one
// renderer per remote user with video, the coalesced media-to-UI sync, the first-frame watchdog with its
// one rebind, and the refresh after connecting or resuming.

#include "features/meeting/application/room/meeting_room_controller.h"

#include "features/meeting/application/room/meeting_room_peer.h"

#include "core/async/delay.h"
#include "core/async/fire_and_forget.h"
#include "core/async/time_source.h"
#include "core/log/log.h"
#include "core/webrtc/video_renderer.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace velmora::meeting {
namespace {

int videoTrackCount(const webrtc::MediaStreamPtr &stream)
{
    return stream ? int(stream->videoTracks().size()) : 0;
}

// Detaches and attaches the same stream again: a renderer whose first frame never came gets a fresh sink.
void rebind(webrtc::VideoRenderer *renderer, const webrtc::MediaStreamPtr &stream)
{
    // Going through no stream makes the second call a real change of stream, even when the
    // renderer already showed this one.
    renderer->setStream(nullptr);
    renderer->setStream(stream);
}

} // namespace

webrtc::VideoRenderer *MeetingRoomController::galleryRenderer(qint64 userId) const
{
    // An unknown user and a renderer that has since been destroyed both give null, so callers must
    // check the result.
    return _galleryRenderers.value(userId).data();
}

MeetingStageInput MeetingRoomController::stageInput() const
{
    MeetingStageInput input;
    input.me = me();
    input.hostUserId = _room ? _room->hostUserId : 0;
    input.members = _memberRows;
    // Before the peer exists and after its release, the remotes and the preview keep their empty
    // defaults and the stage is built from the member rows alone.
    if (_sfuPeer) {
        input.remotes = _sfuPeer->remoteStreamsByUserId();
        input.localPreview = _sfuPeer->localPreviewStream();
    }
    input.speaking = _speakingUserIds;
    input.micOn = _micOn;
    input.camOn = _camOn;
    input.canBackfill = _rtcReady && callModeEffective() == MeetingCallMode::video && _sfuPeer;
    return input;
}

QList<MeetingStageTile> MeetingRoomController::stageTiles()
{
    // The borrowings of the previous call go in and the new ones are stored below, so this is not
    // a plain getter: each call moves that state on.
    MeetingStage stage = meetingStageTiles(stageInput(), _fallbackStreamByMember);
    const QString text = meetingBorrowingsText(stage.borrowings);
    // Logged only when the map differs from the last one, since the tiles may be asked for on each
    // repaint. An emptied map is remembered but not written.
    if (text != _fallbackMapText) {
        _fallbackMapText = text;
        if (!text.isEmpty())
            log::writeRaw(u"meeting_in_call", u"rtc fallback map "_s + text);
    }
    _fallbackStreamByMember = std::move(stage.borrowings);
    return stage.tiles;
}

void MeetingRoomController::_onSfuTracksChanged()
{
    if (!m_pageShown)
        return;
    const webrtc::MediaStreamPtr local = _sfuPeer ? _sfuPeer->localPreviewStream() : nullptr;
    const bool selfStage = callModeEffective() == MeetingCallMode::video && _camOn && meetingStreamHasVideo(local);
    // Null when the call is audio only, the camera is off or the preview has no video, which makes
    // the step below detach the own renderer instead of leaving a last picture.
    const webrtc::MediaStreamPtr shown = selfStage ? local : nullptr;
    bool changed = false;
    if (_localRenderer && _localRenderer->stream() != shown) {
        _localRenderer->setStream(shown);
        changed = true;
    }
    ++_tracksChangedCount;
    log::writeRaw(u"meeting_in_call",
                  u"sfuTracksChanged #%1 camOn=%2 localVideoTracks=%3 remotes=%4 selfStage=%5"_s.arg(_tracksChangedCount)
                      .arg(_camOn ? u"true"_s : u"false"_s)
                      .arg(videoTrackCount(local))
                      .arg(_sfuPeer ? _sfuPeer->remoteStreamsByUserId().size() : 0)
                      .arg(selfStage ? u"true"_s : u"false"_s));
    // The own preview was changed here, outside the sync loop, so the loop has to be told to
    // repaint even if it finds no remote change itself.
    _queueSfuUiSync(changed);
}

void MeetingRoomController::_queueSfuUiSync(bool forceSetState)
{
    if (!m_pageShown)
        return;
    // Requests only set flags, and one loop serves them all: ten calls during a pass lead to a
    // single further pass. The force flag is only ever raised here, so a later unforced request
    // cannot cancel an earlier forced one.
    _uiSyncPending = true;
    if (forceSetState)
        _uiSyncForceRebuild = true;
    if (_uiSyncRunning)
        return;
    // Set before the loop is started, because the task runs at once up to its first suspension and
    // may even finish there and clear the flag. Setting it afterwards could leave it true with no
    // loop running, and no sync would start again.
    _uiSyncRunning = true;
    async::fireAndForget(runUiSyncLoop(), "meeting_in_call");
}

QCoro::Task<> MeetingRoomController::runUiSyncLoop()
{
    // The controller may be destroyed while the loop is suspended, so members are touched after
    // each wait only once this guard has been checked.
    const QPointer<MeetingRoomController> guard(this);
    try {
        while (guard && m_pageShown && _uiSyncPending) {
            // Cleared before the work and not after it, so a request that arrives while the pass
            // is suspended is seen by the check at the end and not lost.
            _uiSyncPending = false;
            // Takes the force flag for this pass and resets it in one step; a force raised during
            // the pass belongs to the next one.
            const bool force = std::exchange(_uiSyncForceRebuild, false);
            ++m_uiSyncPasses;
            const bool mixChanged = _syncRemoteMedia();
            auto syncing = _syncGalleryRemoteVideoTiles();
            const bool tilesChanged = co_await syncing;
            if (!guard)
                co_return;
            _logStageBindingIfChanged();
            if (m_pageShown && (force || mixChanged || tilesChanged))
                requestRebuild();
            // Requests that came during the pass make one more, a moment later.
            if (_uiSyncPending) {
                auto pause = async::delay(kUiSyncSpacing);
                co_await pause;
            }
        }
    } catch (...) {
        // Without this reset a failed pass would leave the flag set, and _queueSfuUiSync() would
        // return early from then on.
        if (guard)
            _uiSyncRunning = false;
        throw;
    }
    if (guard)
        _uiSyncRunning = false;
}

bool MeetingRoomController::_syncRemoteMedia()
{
    if (!_sfuPeer)
        return false;
    const webrtc::MediaStreamPtr mix = _sfuPeer->remoteMixStream();
    const int mixAudio = mix ? int(mix->audioTracks().size()) : 0;
    // A track added to the mix while the speaker is off must be silenced too.
    if (_appliedSpeakerOn != _speakerOn || (!_speakerOn && _lastMixAudioTrackCount != mixAudio)) {
        // Runs when the switch differs from what was last applied, or when the speaker is off and
        // the number of audio tracks changed. With the speaker off, a second member joining moves
        // the count from 1 to 2 and the mix is silenced again; with it on, the same change needs
        // nothing.
        _sfuPeer->setRemoteMixOutputEnabled(_speakerOn);
        _appliedSpeakerOn = _speakerOn;
    }
    // Stored on passes with the speaker on as well, so the count is current when the speaker is
    // switched off.
    _lastMixAudioTrackCount = mixAudio;
    if (_remoteMixRenderer && _remoteMixRenderer->stream() != mix) {
        _remoteMixRenderer->setStream(mix);
        return true;
    }
    return false;
}

// Makes the renderers match the remote streams in two passes: the first drops or detaches those
// whose stream went, the second creates and binds the ones that are needed. It can suspend while a
// renderer is made, and two runs may overlap. Returns whether the page has something new to paint.
QCoro::Task<bool> MeetingRoomController::_syncGalleryRemoteVideoTiles()
{
    const QPointer<MeetingRoomController> guard(this);
    if (!_sfuPeer || !m_pageShown)
        co_return false;
    // A copy held for the whole run: the loop below suspends while iterating, and the peer's own
    // map may change meanwhile.
    const QMap<qint64, webrtc::MediaStreamPtr> remotes = _sfuPeer->remoteStreamsByUserId();
    const webrtc::MediaStreamPtr local = _sfuPeer->localPreviewStream();
    bool changed = false;

    // keys() returns a separate list, which is what allows entries to be removed from the hash
    // inside the loop.
    for (const qint64 userId : _galleryRenderers.keys()) {
        const QPointer<webrtc::VideoRenderer> renderer = _galleryRenderers.value(userId);
        const webrtc::MediaStreamPtr stream = remotes.value(userId);
        // A user who has no stream any more, or whose stream is the own preview, loses the
        // renderer for good. It leaves the hash first and is then detached and deleted later, so
        // no tile can look up a renderer that is going away.
        if (!stream || stream == local) {
            _cancelRemoteFirstFrameWatchdog(userId);
            _galleryRenderers.remove(userId);
            m_boundVideoTracks.remove(userId);
            if (renderer) {
                renderer->setStream(nullptr);
                renderer->deleteLater();
            }
            changed = true;
        } else if (!meetingStreamHasVideo(stream)) {
            // The user is still there but sends no video: the renderer is only detached and kept,
            // so it can be bound again when the camera returns.
            _cancelRemoteFirstFrameWatchdog(userId);
            if (renderer && renderer->stream()) {
                renderer->setStream(nullptr);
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
            if (const QPointer<webrtc::VideoRenderer> renderer = _galleryRenderers.value(userId); renderer && renderer->stream()) {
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
            // The wait may have outlived the controller or the page. The guard is tested first,
            // since m_pageShown must not be read on a destroyed object, and the new renderer has
            // no other owner yet, so it is deleted here.
            if (!guard || !m_pageShown) {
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
                // A new renderer must not inherit the track count of an earlier one, or it could
                // pass for bound.
                m_boundVideoTracks.remove(userId);
                changed = true;
            }
        }
        const int tracks = videoTrackCount(stream);
        // Asked again because tracks may have gone during the wait. A renderer counts as bound
        // only with the same stream and the same number of video tracks: the same stream going
        // from 1 track to 2 is bound again, and a user without a stored count reads as -1, which
        // never matches.
        if (!meetingStreamHasVideo(stream)
            || (renderer->stream() == stream && m_boundVideoTracks.value(userId, -1) == tracks)) {
            // Nothing to bind, but the first frame may still be due; the call does nothing while a
            // watchdog for this user is pending.
            _scheduleRemoteFirstFrameWatchdog(renderer, stream, userId);
            continue;
        }
        rebind(renderer, stream);
        m_boundVideoTracks.insert(userId, tracks);
        _scheduleRemoteFirstFrameWatchdog(renderer, stream, userId);
        changed = true;
    }
    co_return changed;
}

// The same sync for callers outside the loop, with its own log line and repaint. It does not look
// at _uiSyncRunning, so it can run alongside a pass of the loop.
QCoro::Task<> MeetingRoomController::_syncGalleryRemoteVideoTilesAndRefresh()
{
    const QPointer<MeetingRoomController> guard(this);
    auto syncing = _syncGalleryRemoteVideoTiles();
    const bool changed = co_await syncing;
    if (!guard)
        co_return;
    _logStageBindingIfChanged();
    if (m_pageShown && changed)
        requestRebuild();
}

QCoro::Task<> MeetingRoomController::refreshRemoteVideo()
{
    const QPointer<MeetingRoomController> guard(this);
    co_await _syncGalleryRemoteVideoTilesAndRefresh();
    if (!guard)
        co_return;
    // The sync leaves renderers alone that already hold the right stream, so those are detached
    // and attached again here. It has to come second, when new renderers are in place.
    _nudgeGalleryVideoRebind();
    if (m_pageShown)
        requestRebuild();
}

void MeetingRoomController::_scheduleRemoteFirstFrameWatchdog(webrtc::VideoRenderer *renderer,
                                                              const webrtc::MediaStreamPtr &stream, qint64 userId)
{
    // At most one watchdog per user: repeated syncs neither restart nor extend the one that is
    // running.
    if (!m_pageShown || _firstFrameWatchdogs.count(userId))
        return;
    std::unique_ptr<async::Timer> timer = async::timeSource().createTimer();
    timer->setSingleShot(true);
    async::Timer *raw = timer.get();
    // A renderer destroyed before the timeout reads as null in the handler instead of dangling.
    const QPointer<webrtc::VideoRenderer> watched(renderer);
    QObject::connect(raw, &async::Timer::timeout, this,
                     [this, raw, watched, stream, userId] { onFirstFrameWatchdog(raw, watched, stream, userId); });
    timer->start(kFirstFrameWatchdog);
    _firstFrameWatchdogs.emplace(userId, std::move(timer));
}

void MeetingRoomController::_cancelRemoteFirstFrameWatchdog(qint64 userId)
{
    const auto it = _firstFrameWatchdogs.find(userId);
    if (it == _firstFrameWatchdogs.end())
        return;
    // Erasing the entry destroys the timer at once, so this must not be reached from the timer's
    // own timeout; onFirstFrameWatchdog() releases it differently for that reason.
    it->second->stop();
    _firstFrameWatchdogs.erase(it);
}

void MeetingRoomController::onFirstFrameWatchdog(async::Timer *timer, QPointer<webrtc::VideoRenderer> renderer,
                                                 webrtc::MediaStreamPtr stream, qint64 userId)
{
    const auto it = _firstFrameWatchdogs.find(userId);
    // Only the timer still registered for this user may act; a timeout from one that was cancelled
    // or replaced is dropped.
    if (it == _firstFrameWatchdogs.end() || it->second.get() != timer)
        return;
    // The timer is inside its own signal: it goes after the signal has returned.
    it->second.release()->deleteLater();
    _firstFrameWatchdogs.erase(it);
    // The rebind makes sense only if things are as they were when the timer started: the page is
    // shown, the user has the same renderer, and it holds the same stream, still with video.
    if (!m_pageShown || !renderer || _galleryRenderers.value(userId) != renderer || renderer->stream() != stream
        || !meetingStreamHasVideo(stream))
        return;
    // A known picture size means a frame has arrived; 0x0 means none has, and the rebind follows.
    if (renderer->videoWidth() >= 1 && renderer->videoHeight() >= 1)
        return;
    log::writeRaw(u"meeting_in_call", u"firstFrame watchdog rebind uid=%1 size=%2x%3 stream=%4"_s.arg(userId)
                                          .arg(renderer->videoWidth())
                                          .arg(renderer->videoHeight())
                                          .arg(stream->id()));
    rebind(renderer, stream);
    requestRebuild();
}

void MeetingRoomController::_nudgeGalleryVideoRebind()
{
    if (!_sfuPeer || !m_pageShown)
        return;
    const QMap<qint64, webrtc::MediaStreamPtr> remotes = _sfuPeer->remoteStreamsByUserId();
    for (auto it = _galleryRenderers.cbegin(); it != _galleryRenderers.cend(); ++it) {
        const webrtc::MediaStreamPtr stream = remotes.value(it.key());
        // Touches only renderers that already show their user's current stream; binding a
        // different stream is left to the sync, which also records the track count.
        if (it.value() && meetingStreamHasVideo(stream) && it.value()->stream() == stream)
            rebind(it.value(), stream);
    }
    requestRebuild();
}

void MeetingRoomController::_logStageBindingIfChanged()
{
    QStringList members;
    for (const qint64 id : meetingStageMemberIds(stageInput()))
        members.append(QString::number(id));
    QStringList renderers;
    // Each renderer is written as "<user id>:v<tracks>", so "7:v1" is user 7 with one video track
    // and "7:v0" one whose renderer is detached or gone.
    for (auto it = _galleryRenderers.cbegin(); it != _galleryRenderers.cend(); ++it)
        renderers.append(QString::number(it.key()) + u":v"_s
                         + QString::number(it.value() ? videoTrackCount(it.value()->stream()) : 0));
    const QString text = u"members=%1 renderers=%2 fallback=%3 speakerIndex=%4 host=%5"_s.arg(members.join(u','))
                             .arg(renderers.join(u','))
                             .arg(_fallbackMapText.isEmpty() ? u"-"_s : _fallbackMapText)
                             .arg(m_speakerIndex)
                             .arg(_room ? _room->hostUserId : 0);
    // Called after each sync pass, so the whole text is compared with the last one and a line is
    // written only when some part of it differs.
    if (text == _lastStageBindingText)
        return;
    _lastStageBindingText = text;
    log::writeRaw(u"meeting_in_call", u"stageBinding "_s + text);
}

} // namespace velmora::meeting
