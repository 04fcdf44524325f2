// The endings of a meeting for the user (a member leaves, the host ends it for everyone, the service
// closes it, the service no longer counts the user, a member leaves for a main tab), the host's transfer,
// browsing the app while the meeting goes on, the navigation lock, the media release and the page's end.

#include "features/meeting/application/room/meeting_room_controller.h"

#include "features/meeting/application/room/meeting_room_peer.h"
#include "features/meeting/data/meeting_repository.h"

#include "core/async/fire_and_forget.h"
#include "core/async/one_shot_result.h"
#include "core/async/time_source.h"
#include "core/log/log.h"
#include "core/network/api_paths.h"
#include "core/network/service_request.h"
#include "core/webrtc/video_renderer.h"
#include "l10n/active_localization.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace velmora::meeting {
namespace {

QString mainTabLocation(int index)
{
    switch (index) {
    case 1:
        return u"/matching"_s;
    case 2:
        return u"/im"_s;
    case 3:
        return u"/meeting"_s;
    case 4:
        return u"/evidence"_s;
    default:
        return u"/"_s;
    }
}

} // namespace

// A release in flight: later callers wait for it instead of starting their own.
struct MeetingRoomController::MediaDisposal
{
    std::vector<std::shared_ptr<async::OneShotResult<bool>>> waiters;

    void finish()
    {
        for (const auto &waiter : waiters)
            waiter->complete(true);
        waiters.clear();
    }
};

void MeetingRoomController::leave()
{
    if (!m_pageShown)
        return;
    _logMeetingFlow(u"leave.start"_s, {{u"isHost"_s, _isHost ? u"true"_s : u"false"_s}});
    async::fireAndForget(_isHost ? _leaveAsHost() : _leaveAsMember(), "meeting_in_call");
}

QCoro::Task<> MeetingRoomController::_leaveAsMember()
{
    const QPointer<MeetingRoomController> guard(this);
    _logMeetingFlow(u"leave.member.start"_s);
    bool confirmed = false;
    if (m_hooks.confirmLeave) {
        auto asking = m_hooks.confirmLeave();
        confirmed = co_await asking;
    }
    if (!guard || !m_pageShown || !confirmed)
        co_return;
    // From here the leave finishes even when the page goes meanwhile.
    const auto keep = shared_from_this();
    co_await releaseMediaAndLeaveRoom();
    if (m_pageShown)
        _navigateToMeetingEnded();
}

QCoro::Task<> MeetingRoomController::_leaveAsHost()
{
    const QPointer<MeetingRoomController> guard(this);
    _logMeetingFlow(u"leave.host.start"_s);
    const qint64 myId = me();
    const bool canTransfer = std::any_of(_memberRows.cbegin(), _memberRows.cend(),
                                         [myId](const MeetingMemberRow &row) { return row.userId != myId; });
    MeetingHostLeaveChoice choice = MeetingHostLeaveChoice::cancel;
    if (m_hooks.chooseHostLeave) {
        auto asking = m_hooks.chooseHostLeave(canTransfer);
        choice = co_await asking;
    }
    if (!guard || !m_pageShown)
        co_return;
    if (choice == MeetingHostLeaveChoice::transferHost && canTransfer)
        co_await transferHost();
    else if (choice == MeetingHostLeaveChoice::dismissRoom)
        co_await dismissRoom();
}

QCoro::Task<> MeetingRoomController::transferHost()
{
    const QPointer<MeetingRoomController> guard(this);
    const qint64 myId = me();
    QList<MeetingMemberRow> candidates;
    for (const MeetingMemberRow &row : std::as_const(_memberRows)) {
        if (row.userId != myId)
            candidates.append(row);
    }
    if (candidates.isEmpty() || !m_hooks.pickTransferTarget)
        co_return;
    auto picking = m_hooks.pickTransferTarget(candidates);
    const std::optional<qint64> target = co_await picking;
    if (!guard || !m_pageShown || !target)
        co_return;
    bool transferred = true;
    try {
        auto transferring = repository().transferMeetingHost(m_args.roomId, *target);
        co_await transferring;
    } catch (...) {
        transferred = false;
    }
    if (!guard || !m_pageShown)
        co_return;
    if (!transferred) {
        if (m_hooks.showNotice)
            m_hooks.showNotice(l10n::pick(u"移交失败，请重试"_s, u"Transfer failed. Try again."_s));
        co_return;
    }
    if (m_hooks.showNotice)
        m_hooks.showNotice(l10n::pick(u"已移交主持人"_s, u"Host transferred"_s));
    // The poll turns the host flag off; the user stays in the meeting.
    pollInBackground();
}

QCoro::Task<> MeetingRoomController::dismissRoom()
{
    const QPointer<MeetingRoomController> guard(this);
    bool confirmed = false;
    if (m_hooks.confirmDismissRoom) {
        auto asking = m_hooks.confirmDismissRoom();
        confirmed = co_await asking;
    }
    if (!guard || !m_pageShown || !confirmed)
        co_return;
    const auto keep = shared_from_this();
    stopRoomPoll();
    co_await _stopScreenShareOnLeave();
    bool closed = true;
    try {
        auto closing = repository().closeMeetingRoom(m_args.roomId);
        co_await closing;
    } catch (...) {
        closed = false;
    }
    if (!closed) {
        if (!m_pageShown)
            co_return;
        if (m_hooks.showNotice)
            m_hooks.showNotice(l10n::pick(u"解散失败，请稍后重试"_s, u"Could not end meeting. Try again later."_s));
        // The meeting goes on: so does keeping its state current.
        if (_rtcReady)
            _startRoomPoll();
        co_return;
    }
    // A closing event that came first has navigated already.
    if (!_takeMeetingEndedNavigationLock())
        co_return;
    co_await _disposeMeetingMedia();
    if (m_pageShown)
        replaceWithEnded(true, false);
}

QCoro::Task<> MeetingRoomController::_onMeetingClosedFromWs()
{
    if (!m_pageShown || !_takeMeetingEndedNavigationLock())
        co_return;
    const auto keep = shared_from_this();
    co_await stopSharingAndReleaseMedia();
    if (m_pageShown)
        replaceWithEnded(true, true);
}

QCoro::Task<> MeetingRoomController::stopSharingAndReleaseMedia()
{
    stopRoomPoll();
    co_await _stopScreenShareOnLeave();
    co_await _disposeMeetingMedia();
}

QCoro::Task<> MeetingRoomController::releaseMediaAndLeaveRoom()
{
    m_leaveSent = true;
    co_await stopSharingAndReleaseMedia();
    try {
        auto leaving = repository().leaveRoom(m_args.roomId);
        co_await leaving;
    } catch (...) {
        // The user reaches the ended page or the tab anyway.
    }
}

void MeetingRoomController::browseAppWhileMeetingContinues()
{
    if (m_pageShown && m_hooks.pushAbove)
        m_hooks.pushAbove(u"/"_s);
}

void MeetingRoomController::selectMainTab(int index)
{
    if (!m_pageShown)
        return;
    const QString location = mainTabLocation(index);
    if (_isHost) {
        if (m_hooks.pushAbove)
            m_hooks.pushAbove(location);
        return;
    }
    async::fireAndForget(_leaveMemberAndGoToMainTab(location), "meeting_in_call");
}

QCoro::Task<> MeetingRoomController::_leaveMemberAndGoToMainTab(QString location)
{
    const QPointer<MeetingRoomController> guard(this);
    bool confirmed = false;
    if (m_hooks.confirmLeave) {
        auto asking = m_hooks.confirmLeave();
        confirmed = co_await asking;
    }
    if (!guard || !m_pageShown || !confirmed || !_takeMeetingEndedNavigationLock())
        co_return;
    const auto keep = shared_from_this();
    co_await releaseMediaAndLeaveRoom();
    if (m_pageShown && m_hooks.goTo)
        m_hooks.goTo(location);
}

bool MeetingRoomController::_takeMeetingEndedNavigationLock()
{
    if (_endedNavigationTaken)
        return false;
    _endedNavigationTaken = true;
    return true;
}

void MeetingRoomController::_navigateToMeetingEnded()
{
    if (m_pageShown && _takeMeetingEndedNavigationLock())
        replaceWithEnded(false, false);
}

void MeetingRoomController::replaceWithEnded(bool endedForEveryone, bool endedByHost)
{
    MeetingEndedRouteArgs ended;
    ended.durationSeconds = _elapsedSeconds;
    ended.roomId = m_args.roomId;
    ended.roomCode = m_args.roomCode;
    ended.title = m_args.title;
    ended.endedForEveryone = endedForEveryone;
    ended.endedByHost = endedByHost;
    if (m_hooks.showEnded)
        m_hooks.showEnded(ended);
}

QCoro::Task<> MeetingRoomController::_stopScreenShareOnLeave()
{
    if (!_sharingScreen)
        co_return;
    const QPointer<MeetingRoomController> guard(this);
    try {
        auto stopping = repository().stopScreenShare(m_args.roomId);
        co_await stopping;
    } catch (...) {
    }
    if (!guard)
        co_return;
    if (const std::shared_ptr<MeetingRoomPeer> peer = _sfuPeer) {
        try {
            auto capturing = peer->stopDisplayCapture(_camOn, [] {}, callModeEffective() == MeetingCallMode::video);
            co_await capturing;
        } catch (...) {
        }
    }
    if (!guard)
        co_return;
    _sharingScreen = false;
    if (m_pageShown)
        requestRebuild();
}

void MeetingRoomController::setSharingScreen(bool sharing)
{
    if (_sharingScreen == sharing)
        return;
    _sharingScreen = sharing;
    if (sharing)
        m_presenterExpanded = false;
    requestRebuild();
}

QCoro::Task<> MeetingRoomController::_disposeMeetingMedia()
{
    const auto keep = shared_from_this();
    if (const std::shared_ptr<MediaDisposal> running = _mediaDisposal) {
        const auto done = std::make_shared<async::OneShotResult<bool>>();
        running->waiters.push_back(done);
        auto waiting = async::OneShotResult<bool>::wait(done);
        co_await waiting;
        co_return;
    }
    const auto record = std::make_shared<MediaDisposal>();
    _mediaDisposal = record;
    std::exception_ptr failure;
    try {
        co_await _disposeMeetingMediaOnce();
    } catch (...) {
        failure = std::current_exception();
    }
    record->finish();
    if (_mediaDisposal == record)
        _mediaDisposal.reset();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> MeetingRoomController::_disposeMeetingMediaOnce()
{
    _disposeGalleryRemoteRenderers();
    resetSyncBookkeeping();
    if (_remoteMixRenderer)
        _remoteMixRenderer->setStream(nullptr);
    if (const std::shared_ptr<MeetingRoomPeer> peer = _sfuPeer) {
        auto disposing = peer->dispose();
        co_await disposing;
        if (_sfuPeer == peer)
            _sfuPeer.reset();
    }
    if (_localRenderer)
        _localRenderer->setStream(nullptr);
}

void MeetingRoomController::_disposeGalleryRemoteRenderers()
{
    for (auto &[userId, timer] : _firstFrameWatchdogs)
        timer->stop();
    _firstFrameWatchdogs.clear();
    for (const QPointer<webrtc::VideoRenderer> &renderer : std::as_const(_galleryRenderers)) {
        if (renderer) {
            renderer->setStream(nullptr);
            renderer->deleteLater();
        }
    }
    _galleryRenderers.clear();
    m_boundVideoTracks.clear();
}

void MeetingRoomController::resetSyncBookkeeping()
{
    _lastMixAudioTrackCount.reset();
    _appliedSpeakerOn.reset();
    _lastStageBindingText.clear();
    _tracksChangedCount = 0;
    _uiSyncRunning = false;
    _uiSyncPending = false;
    _uiSyncForceRebuild = false;
    _fallbackStreamByMember.clear();
    _fallbackMapText.clear();
}

QCoro::Task<> MeetingRoomController::releaseAfterPage()
{
    const auto keep = shared_from_this();
    try {
        co_await _disposeMeetingMedia();
    } catch (const std::exception &failure) {
        log::write(u"meeting_in_call", u"mediaReleaseFailed", {{u"reason"_s, QString::fromUtf8(failure.what())}});
    }
    if (!_coreRenderersDisposed) {
        _coreRenderersDisposed = true;
        for (QPointer<webrtc::VideoRenderer> *renderer : {&_localRenderer, &_remoteMixRenderer}) {
            if (*renderer)
                (*renderer)->deleteLater();
            *renderer = nullptr;
        }
    }
    m_mediaReleased = true;
    Q_EMIT released();
}

void MeetingRoomController::sendLeaveOutlivingPage()
{
    // Sent with the session's own token: after a sign-out the stored one is already gone.
    network::HttpRequest request = network::bareRequest("DELETE", network::ApiPaths::meetingRoomLeaveMe(m_args.roomId));
    if (!m_sessionToken.isEmpty())
        request.setHeader(QByteArrayLiteral("Authorization"), "Bearer " + m_sessionToken.toUtf8());
    m_leaveSent = true;
    log::write(u"meeting_in_call", u"leaveAtPageEnd", {{u"roomId"_s, m_args.roomId}});
    async::fireAndForget(network::sendForSuccess(repository().client(), std::move(request)), "meeting_in_call");
}

QCoro::Task<> MeetingRoomController::leaveBeforeWindowCloses()
{
    if (!m_pageShown)
        co_return;
    const auto keep = shared_from_this();
    // The media go before the event loop stops: the SFU hears "bye", and nothing of the peer is left
    // waiting when the process ends. The leave goes out meanwhile.
    auto releasing = stopSharingAndReleaseMedia();
    if (!_endedNavigationTaken && !m_leaveSent) {
        m_leaveSent = true;
        log::write(u"meeting_in_call", u"leaveAtWindowClose", {{u"roomId"_s, m_args.roomId}});
        try {
            auto leaving = repository().leaveRoom(m_args.roomId);
            co_await leaving;
        } catch (...) {
            // The window closes anyway.
        }
    }
    try {
        co_await releasing;
    } catch (const std::exception &failure) {
        log::write(u"meeting_in_call", u"mediaReleaseFailed", {{u"reason"_s, QString::fromUtf8(failure.what())}});
    }
}

} // namespace velmora::meeting
