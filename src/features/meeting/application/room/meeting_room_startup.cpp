// The start-up: the two core renderers, the room and its members, the call (the host starts it, a guest
// waits for it), the SFU session, the consent, the permissions and the peer's connection.

#include "features/meeting/application/room/meeting_room_controller.h"

#include "features/meeting/application/room/meeting_room_peer.h"
#include "features/meeting/data/meeting_repository.h"

#include "core/async/finish_within.h"
#include "core/async/fire_and_forget.h"
#include "core/async/one_shot_result.h"
#include "core/async/time_source.h"
#include "core/network/http_request_error.h"
#include "core/platform/permissions_plugin.h"
#include "core/platform/platform_exception.h"
#include "core/platform/platform_providers.h"
#include "core/state/provider_container.h"
#include "core/webrtc/video_renderer.h"

using namespace Qt::StringLiterals;

namespace velmora::meeting {
namespace {

// A failure as the status line shows it.
QString startupFailureText(const std::exception &failure)
{
    if (const auto *request = dynamic_cast<const network::HttpRequestError *>(&failure))
        return request->description();
    if (const auto *state = dynamic_cast<const MeetingStateError *>(&failure))
        return u"Bad state: "_s + state->message();
    if (const auto *platform = dynamic_cast<const platform::PlatformException *>(&failure))
        return platform->message().isEmpty() ? platform->code() : platform->message();
    return QString::fromUtf8(failure.what());
}

bool isHostOf(const MeetingRoom &room, qint64 me)
{
    return me >= 1 && room.hostUserId == me;
}

bool isCreatorOrHostOf(const MeetingRoom &room, qint64 me)
{
    return me >= 1 && me == (room.creatorUserId >= 1 ? room.creatorUserId : room.hostUserId);
}

// Asks for a device permission; a platform without the permissions service grants everything.
QCoro::Task<bool> permissionGranted(platform::PermissionsPlugin *permissions, platform::Permission permission)
{
    if (!permissions)
        co_return true;
    try {
        auto asking = permissions->request(permission);
        co_return co_await asking == platform::PermissionStatus::granted;
    } catch (...) {
        co_return false;
    }
}

} // namespace

QCoro::Task<webrtc::VideoRenderer *> MeetingRoomController::makeRenderer()
{
    if (!m_hooks.createRenderer)
        co_return new webrtc::VideoRenderer;
    auto creating = m_hooks.createRenderer();
    co_return co_await creating;
}

QCoro::Task<> MeetingRoomController::_prepareRtcPreview()
{
    const QPointer<MeetingRoomController> guard(this);
    _logMeetingFlow(u"prepareRtcPreview.start"_s);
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
    requestRebuild();
    _logMeetingFlow(u"prepareRtcPreview.done"_s);
}

void MeetingRoomController::failStartup(const QString &text)
{
    _logMeetingFlow(u"bootstrap.failed"_s, {{u"err"_s, text}});
    if (!m_pageShown)
        return;
    _connecting = false;
    _connectError = text;
    requestRebuild();
}

void MeetingRoomController::applyRoom(const MeetingRoom &room, const std::optional<QList<MeetingMemberRow>> &members)
{
    const qint64 myId = me();
    _room = room;
    if (members)
        _memberRows = *members;
    _isHost = isHostOf(room, myId);
    _isCreatorOrHost = isCreatorOrHostOf(room, myId);
    requestRebuild();
}

QCoro::Task<> MeetingRoomController::_bootstrapMeetingRtc()
{
    const QPointer<MeetingRoomController> guard(this);
    const auto ended = [guard] {
        if (guard)
            Q_EMIT guard->startupEnded();
    };
    if (!m_pageShown) {
        ended();
        co_return;
    }
    _logMeetingFlow(u"bootstrap.start"_s);
    try {
        co_await _prepareRtcPreview();
    } catch (const std::exception &failure) {
        // Without its renderers the meeting cannot show anything: the start-up ends with the failure
        // rather than leaving the status on "connecting".
        if (guard)
            failStartup(startupFailureText(failure));
        ended();
        co_return;
    }
    if (!guard || !m_pageShown) {
        ended();
        co_return;
    }
    _connecting = true;
    _connectError.reset();
    requestRebuild();

    std::optional<QString> failure;
    try {
        const MeetingRepository meetings = repository();
        const qint64 myId = me();
        const qint64 roomId = m_args.roomId;

        const quint64 readSeq = ++m_roomReadSeq;
        auto roomFetch = meetings.getRoom(roomId);
        MeetingRoom room = co_await roomFetch;
        std::optional<QList<MeetingMemberRow>> members;
        try {
            auto membersFetch = meetings.listMeetingMembers(roomId);
            const MeetingMembersSnapshot snapshot = co_await membersFetch;
            room = room.copyWith(snapshot.floorUserId, snapshot.micQueueEnabled);
            members = snapshot.members;
        } catch (...) {
            // The members come with the next poll.
        }
        if (!guard || !m_pageShown) {
            ended();
            co_return;
        }
        // A poll answered meanwhile knows newer state: it stays.
        if (readSeq > m_appliedRoomReadSeq) {
            m_appliedRoomReadSeq = readSeq;
            applyRoom(room, members);
        }

        QString callId = room.activeCallId.trimmed();
        if (callId.isEmpty()) {
            if (isHostOf(room, myId)) {
                _logMeetingFlow(u"bootstrap.startCallAsHost"_s);
                auto starting = meetings.startCall(roomId);
                callId = (co_await starting).trimmed();
            } else {
                auto waiting = _waitForHostCallId();
                callId = co_await waiting;
            }
            if (!guard || !m_pageShown) {
                ended();
                co_return;
            }
        }
        if (callId.isEmpty())
            throw MeetingStateError(u"会议尚未开始或主持人未发起通话"_s);

        auto sessionFetch = meetings.getSfuSession(callId, roomId);
        const std::optional<im::ImSfuSession> session = co_await sessionFetch;
        if (!session)
            throw MeetingStateError(u"SFU 未配置或不可用"_s);
        if (!guard || !m_pageShown) {
            ended();
            co_return;
        }

        const bool wantVideo = callModeEffective() == MeetingCallMode::video;
        bool consent = false;
        if (m_hooks.confirmConnect) {
            auto asking = m_hooks.confirmConnect();
            consent = co_await asking;
        }
        if (!guard || !m_pageShown) {
            ended();
            co_return;
        }
        if (!consent) {
            co_await declineConsent();
            ended();
            co_return;
        }

        if (wantVideo && _camOn) {
            auto asking = askDevicePermission(platform::Permission::camera, u"bootstrap.cameraPermission"_s,
                                              &MeetingRoomController::_camOn);
            const bool stillShown = co_await asking;
            if (!stillShown || !guard) {
                ended();
                co_return;
            }
        }
        if (_micOn) {
            auto asking = askDevicePermission(platform::Permission::microphone, u"bootstrap.microphonePermission"_s,
                                              &MeetingRoomController::_micOn);
            const bool stillShown = co_await asking;
            if (!stillShown || !guard) {
                ended();
                co_return;
            }
        }

        const MeetingRoomPeerFactory makePeer = m_container.read(meetingRoomPeerFactoryProvider);
        if (!makePeer)
            throw MeetingStateError(u"会议媒体不可用"_s);
        const std::shared_ptr<MeetingRoomPeer> peer = makePeer(*session);
        _sfuPeer = peer;
        _logMeetingFlow(u"bootstrap.connectSfu.start"_s, {{u"wantVideo"_s, wantVideo ? u"true"_s : u"false"_s},
                                                          {u"micOn"_s, _micOn ? u"true"_s : u"false"_s},
                                                          {u"camOn"_s, _camOn ? u"true"_s : u"false"_s}});
        MeetingSfuConnectOptions options;
        options.camOn = _camOn;
        options.localUserId = std::max<qint64>(0, myId);
        options.micOn = _micOn;
        options.onChanged = [guard] {
            if (guard)
                guard->_onSfuTracksChanged();
        };
        options.onSpeakingChanged = [guard](const QSet<qint64> &userIds) {
            if (guard)
                guard->onSpeaking(userIds);
        };
        options.wantVideo = wantVideo;
        auto connecting = peer->connect(std::move(options));
        co_await connecting;
        if (!guard || !m_pageShown) {
            ended();
            co_return;
        }
        _connecting = false;
        _rtcReady = true;
        requestRebuild();
        _startRoomPoll();
        pollInBackground(true);
        if (_sfuPeer)
            _sfuPeer->setRemoteMixOutputEnabled(_speakerOn);
        async::fireAndForget(refreshRemoteVideo(), "meeting_in_call");
        _logMeetingFlow(u"bootstrap.connectSfu.ready"_s, {{u"rtcReady"_s, u"true"_s},
                                                          {u"speakerOn"_s, _speakerOn ? u"true"_s : u"false"_s}});
    } catch (const std::exception &error) {
        failure = startupFailureText(error);
    } catch (...) {
        failure = u"unknown failure"_s;
    }
    if (failure && guard)
        failStartup(*failure);
    ended();
}

QCoro::Task<> MeetingRoomController::declineConsent()
{
    _logMeetingFlow(u"bootstrap.cancelledByConsent"_s);
    // The join admitted the user: without a leave they would stay listed as a member.
    m_leaveSent = true;
    async::fireAndForget(repository().leaveRoom(m_args.roomId), "meeting_in_call");
    if (m_hooks.popPage && m_hooks.popPage())
        co_return;
    _connecting = false;
    _connectError = u"已取消连接"_s;
    requestRebuild();
}

QCoro::Task<QString> MeetingRoomController::_waitForHostCallId()
{
    const QPointer<MeetingRoomController> guard(this);
    _waitingForHostCall = true;
    requestRebuild();
    const auto waiter = std::make_shared<async::OneShotResult<bool>>();
    _hostCallIdWaiter = waiter;
    pollInBackground();
    const std::unique_ptr<async::Timer> ticks = makeTimer(kGuestPollPeriod, false, [guard, waiter] {
        if (guard && guard->m_pageShown && guard->_hostCallIdWaiter == waiter)
            guard->pollInBackground();
    });
    _logMeetingFlow(u"bootstrap.waitHostCallId.start"_s);
    auto waiting = async::waitWithin(waiter, kGuestWaitLimit);
    const bool released = co_await waiting;
    ticks->stop();
    if (!guard)
        co_return QString();
    if (!released)
        _logMeetingFlow(u"bootstrap.waitHostCallId.timeout"_s);
    if (_hostCallIdWaiter == waiter)
        _hostCallIdWaiter.reset();
    if (!m_pageShown)
        co_return QString();
    _waitingForHostCall = false;
    requestRebuild();

    const MeetingRepository meetings = repository();
    const quint64 readSeq = ++m_roomReadSeq;
    auto roomFetch = meetings.getRoom(m_args.roomId);
    MeetingRoom room = co_await roomFetch;
    std::optional<QList<MeetingMemberRow>> members;
    try {
        auto membersFetch = meetings.listMeetingMembers(m_args.roomId);
        const MeetingMembersSnapshot snapshot = co_await membersFetch;
        room = room.copyWith(snapshot.floorUserId, snapshot.micQueueEnabled);
        members = snapshot.members;
    } catch (...) {
    }
    if (!guard || !m_pageShown)
        co_return QString();
    if (readSeq > m_appliedRoomReadSeq) {
        m_appliedRoomReadSeq = readSeq;
        applyRoom(room, members);
    }
    co_return room.activeCallId.trimmed();
}

QCoro::Task<bool> MeetingRoomController::askDevicePermission(platform::Permission permission, QString flowEvent,
                                                             bool MeetingRoomController::*toggle)
{
    const QPointer<MeetingRoomController> guard(this);
    auto asking = permissionGranted(m_container.read(platform::permissionsPluginProvider), permission);
    const bool ok = co_await asking;
    if (!guard || !m_pageShown)
        co_return false;
    _logMeetingFlow(flowEvent, {{u"ok"_s, ok ? u"true"_s : u"false"_s}});
    if (!ok) {
        this->*toggle = false;
        requestRebuild();
    }
    co_return true;
}

void MeetingRoomController::onSpeaking(const QSet<qint64> &userIds)
{
    if (!m_pageShown)
        return;
    _speakingUserIds = userIds;
    requestRebuild();
}

} // namespace velmora::meeting
