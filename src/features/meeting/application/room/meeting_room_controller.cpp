// The controller's life: creation, the page's reports, the application's lifecycle, the status line, the
// flow log and the media diagnostics. The start-up is in meeting_room_startup.cpp, the room state in
// meeting_room_sync.cpp, tiles and renderers in meeting_room_binding.cpp, the endings in
// meeting_room_leaving.cpp.

#include "features/meeting/application/room/meeting_room_controller.h"

#include "features/meeting/application/room/meeting_room_peer.h"
#include "features/meeting/application/room/meeting_status_line.h"
#include "features/meeting/data/meeting_repository.h"

#include "features/auth/application/auth_profile.h"
#include "features/auth/application/auth_session.h"

#include "core/async/fire_and_forget.h"
#include "core/async/one_shot_result.h"
#include "core/async/time_source.h"
#include "core/log/log.h"
#include "core/navigation/window_close_tasks.h"
#include "core/state/provider_container.h"
#include "core/webrtc/video_renderer.h"
#include "l10n/active_localization.h"

#include <QMetaObject>

using namespace Qt::StringLiterals;

namespace velmora::meeting {
namespace {

QString lifecycleName(platform::AppLifecycleState state)
{
    switch (state) {
    case platform::AppLifecycleState::resumed:
        return u"resumed"_s;
    case platform::AppLifecycleState::inactive:
        return u"inactive"_s;
    case platform::AppLifecycleState::hidden:
        return u"hidden"_s;
    case platform::AppLifecycleState::paused:
        return u"paused"_s;
    }
    return u"unknown"_s;
}

QString flag(bool value)
{
    return value ? u"true"_s : u"false"_s;
}

} // namespace

std::shared_ptr<MeetingRoomController> MeetingRoomController::create(state::ProviderContainer &container,
                                                                     MeetingInCallRouteArgs args, MeetingRoomHooks hooks)
{
    std::shared_ptr<MeetingRoomController> controller(
        new MeetingRoomController(container, std::move(args), std::move(hooks)));
    controller->initialize();
    return controller;
}

MeetingRoomController::MeetingRoomController(state::ProviderContainer &container, MeetingInCallRouteArgs args,
                                             MeetingRoomHooks hooks)
    : m_container(container)
    , m_args(std::move(args))
    , m_hooks(std::move(hooks))
    , m_scope(container)
{
}

MeetingRoomController::~MeetingRoomController()
{
    // Renderers nobody took into a view go with the controller.
    for (const QPointer<webrtc::VideoRenderer> &renderer : {_localRenderer, _remoteMixRenderer})
        delete renderer.data();
    for (const QPointer<webrtc::VideoRenderer> &renderer : std::as_const(_galleryRenderers))
        delete renderer.data();
}

void MeetingRoomController::initialize()
{
    const QPointer<MeetingRoomController> self(this);
    m_scope.listen(platform::appLifecycleStateProvider, [self](platform::AppLifecycleState state) {
        if (self)
            self->didChangeAppLifecycleState(state);
    });
    // The session the meeting runs in, for the leave that the page's end may send after a sign-out.
    m_scope.listen(
        auth::authSessionProvider,
        [self](const state::AsyncValue<auth::AuthSession> &session) {
            if (!self || !auth::isSignedIn(session))
                return;
            self->m_sessionToken = **session.value();
        },
        {.fireImmediately = true});
    _micOn = m_args.startMic;
    _camOn = m_args.startCam;
    _durationTicker = makeTimer(kDurationTick, false, [self] {
        if (!self || !self->m_pageShown)
            return;
        ++self->_elapsedSeconds;
        self->requestRebuild();
    });
    // Room events are handled in every phase, from creation to the page's end.
    m_roomEvents = meetingListenToRoomEvents(m_container, m_args.roomId, [self](const MeetingRoomEvent &event) {
        if (self)
            self->handleRoomEvent(event);
    });
    m_windowClose = m_container.read(navigation::windowCloseTasksProvider)->add([self]() -> QCoro::Task<> {
        if (!self)
            co_return;
        auto leaving = self->leaveBeforeWindowCloses();
        co_await leaving;
    });
    _logMeetingFlow(u"initState"_s, {{u"roomId"_s, QString::number(m_args.roomId)},
                                      {u"mode"_s, meetingCallModeName(m_args.linkPreferredMode)},
                                      {u"startMic"_s, flag(m_args.startMic)},
                                      {u"startCam"_s, flag(m_args.startCam)}});
}

void MeetingRoomController::start()
{
    if (m_started || !m_pageShown)
        return;
    m_started = true;
    async::fireAndForget(_bootstrapMeetingRtc(), "meeting_in_call");
}

void MeetingRoomController::requestRebuild()
{
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    const QPointer<MeetingRoomController> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self)
                return;
            self->m_rebuildQueued = false;
            Q_EMIT self->changed();
        },
        Qt::QueuedConnection);
}

qint64 MeetingRoomController::me() const
{
    const auto profile = m_container.read(auth::authProfileProvider);
    if (const auto *user = profile.valueOrNull(); user && *user)
        return (*user)->id;
    return 0;
}

MeetingRepository MeetingRoomController::repository() const
{
    return m_container.read(meetingRepositoryProvider);
}

std::unique_ptr<async::Timer> MeetingRoomController::makeTimer(std::chrono::milliseconds interval, bool singleShot,
                                                               std::function<void()> onTimeout)
{
    std::unique_ptr<async::Timer> timer = async::timeSource().createTimer();
    timer->setSingleShot(singleShot);
    QObject::connect(timer.get(), &async::Timer::timeout, this, std::move(onTimeout));
    timer->start(interval);
    return timer;
}

MeetingCallMode MeetingRoomController::callModeEffective() const
{
    if (_room && _room->isAudioMode())
        return MeetingCallMode::audio;
    return m_args.linkPreferredMode;
}

QString MeetingRoomController::statusText() const
{
    if (_connecting)
        return meetingStatusLine(_waitingForHostCall ? MeetingStatusPhase::waitingForHostCall
                                                     : MeetingStatusPhase::connecting,
                                 _elapsedSeconds);
    if (_connectError)
        return meetingStatusLine(MeetingStatusPhase::failed, _elapsedSeconds) + u"\n"_s + *_connectError;
    return meetingStatusLine(MeetingStatusPhase::connected, _elapsedSeconds);
}

void MeetingRoomController::setChatPanelOpen(bool open)
{
    m_chatPanelOpen = open;
    if (open && _unreadChatCount != 0) {
        _unreadChatCount = 0;
        requestRebuild();
    }
}

void MeetingRoomController::setSpeakerIndex(int index)
{
    m_speakerIndex = index;
}

void MeetingRoomController::_logMeetingFlow(const QString &event, std::initializer_list<std::pair<QString, QString>> extra)
{
    ++_flowSeq;
    QString line = u"flow#"_s + QString::number(_flowSeq) + u' ' + event;
    for (const auto &[key, value] : extra)
        line += u' ' + key + u'=' + value;
    log::writeRaw(u"meeting_in_call", line);
}

void MeetingRoomController::didChangeAppLifecycleState(platform::AppLifecycleState state)
{
    _logMeetingFlow(u"lifecycle."_s + lifecycleName(state));
    if (state != platform::AppLifecycleState::resumed || !m_pageShown)
        return;
    // Back in front: renderers bound while the window was hidden get their streams again. (Moving the
    // application to the background after a resume does nothing on the desktop.)
    if (_rtcReady && callModeEffective() == MeetingCallMode::video && _sfuPeer)
        async::fireAndForget(refreshRemoteVideo(), "meeting_in_call");
}

void MeetingRoomController::showMediaDiagnostics()
{
    if (!m_pageShown || !m_hooks.showNotice)
        return;
    const webrtc::MediaStreamPtr local = _sfuPeer ? _sfuPeer->localPreviewStream() : nullptr;
    QString text = u"媒体调试 · 会中生效="_s;
    text += callModeEffective() == MeetingCallMode::video ? u"视频会议(视+音)"_s : u"语音会议(仅音)"_s;
    text += u" · 入会args="_s + (m_args.linkPreferredMode == MeetingCallMode::video ? u"视频"_s : u"音频"_s);
    text += u" · 房间mode="_s + (_room ? _room->mode : u"-"_s);
    text += u" isAudioMode="_s + (_room ? flag(_room->isAudioMode()) : u"?"_s);
    text += u" · 本机上行 视频轨="_s + QString::number(local ? local->videoTracks().size() : 0);
    text += u" 音轨="_s + QString::number(local ? local->audioTracks().size() : 0);
    text += u" · 工具栏摄像头="_s + (_camOn ? u"开"_s : u"关"_s);
    m_hooks.showNotice(text);
}

void MeetingRoomController::pageDisposed()
{
    if (!m_pageShown)
        return;
    _logMeetingFlow(u"dispose.start"_s);
    m_pageShown = false;
    stopRoomPoll();
    // A start-up waiting for the host's call is released and stops.
    if (const auto waiter = std::exchange(_hostCallIdWaiter, {}); waiter && !waiter->isComplete())
        waiter->complete(false);
    _durationTicker.reset();
    for (const QPointer<webrtc::VideoRenderer> &renderer : {_localRenderer, _remoteMixRenderer}) {
        if (renderer)
            renderer->setStream(nullptr);
    }
    m_roomEvents.cancel();
    m_windowClose.cancel();
    m_scope.clear();
    // Still a member: the user signed out in the meeting, or the window closed before its leave went out.
    if (!_endedNavigationTaken && !m_leaveSent)
        sendLeaveOutlivingPage();
    async::fireAndForget(releaseAfterPage(), "meeting_in_call");
}

} // namespace velmora::meeting
