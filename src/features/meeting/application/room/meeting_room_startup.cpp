#include "features/meeting/application/room/meeting_room_startup.h"

#include "features/meeting/application/room/meeting_room_peer.h"

#include "core/async/fire_and_forget.h"
#include "core/platform/platform_providers.h"
#include "core/state/provider_container.h"
#include "screen_kit/failure_texts.h"

#include <QPointer>

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;

namespace velmora::meeting {
namespace {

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

MeetingRoomStartup::MeetingRoomStartup(MeetingRoomContext &context, MeetingRoomState &room,
                                       MeetingRoomSwitches &switches, MeetingRoomRenderers &renderers,
                                       MeetingStageBinding &binding, MeetingRoomLeaving &leaving,
                                       std::function<void()> mediaChanged)
    : m_context(context)
    , m_room(room)
    , m_switches(switches)
    , m_renderers(renderers)
    , m_binding(binding)
    , m_leaving(leaving)
    , m_mediaChanged(std::move(mediaChanged))
{
}

void MeetingRoomStartup::start()
{
    if (m_started || !m_context.pageShown())
        return;
    m_started = true;
    async::fireAndForget(_bootstrapMeetingRtc(), "meeting_in_call");
}

QCoro::Task<> MeetingRoomStartup::_bootstrapMeetingRtc()
{
    static constexpr Step kSteps[] = {
        &MeetingRoomStartup::prepareRenderers,   &MeetingRoomStartup::readRoom,
        &MeetingRoomStartup::findCall,           &MeetingRoomStartup::fetchSession,
        &MeetingRoomStartup::askConsent,         &MeetingRoomStartup::askCameraPermission,
        &MeetingRoomStartup::askMicrophonePermission, &MeetingRoomStartup::connectPeer,
    };
    const QPointer<MeetingRoomStartup> guard(this);
    if (m_context.pageShown())
        m_context.logFlow(u"bootstrap.start"_s);
    bool goOn = m_context.pageShown();
    std::optional<QString> failure;
    for (const Step step : kSteps) {
        if (!goOn)
            break;
        try {
            auto running = (this->*step)();
            goOn = co_await running;
        } catch (const MeetingStateError &error) {
            failure = u"Bad state: "_s + error.message();
        } catch (...) {
            failure = kit::shownFailureText(std::current_exception());
        }
        // The page went meanwhile: the start-up stops, changing nothing more.
        if (!guard)
            co_return;
        goOn = goOn && !failure && m_context.pageShown();
    }
    if (failure)
        failStartup(*failure);
    else if (goOn)
        connected();
    Q_EMIT ended();
}

QCoro::Task<bool> MeetingRoomStartup::prepareRenderers()
{
    co_await m_renderers.prepareCoreRenderers();
    co_return true;
}

QCoro::Task<bool> MeetingRoomStartup::readRoom()
{
    _connecting = true;
    _connectError.reset();
    m_context.requestRebuild();
    const QPointer<MeetingRoomStartup> guard(this);
    auto reading = m_room.readForStartup();
    const QString callId = (co_await reading).activeCallId.trimmed();
    if (!guard)
        co_return false;
    m_callId = callId;
    co_return true;
}

QCoro::Task<bool> MeetingRoomStartup::findCall()
{
    if (!m_callId.isEmpty())
        co_return true;
    const QPointer<MeetingRoomStartup> guard(this);
    QString callId;
    if (m_room.isHost()) {
        m_context.logFlow(u"bootstrap.startCallAsHost"_s);
        auto starting = m_context.repository().startCall(m_context.roomId());
        callId = (co_await starting).trimmed();
    } else {
        auto waiting = m_room.waitForHostCallId();
        callId = co_await waiting;
    }
    if (!guard)
        co_return false;
    m_callId = callId;
    co_return true;
}

QCoro::Task<bool> MeetingRoomStartup::fetchSession()
{
    if (m_callId.isEmpty())
        throw MeetingStateError(u"会议尚未开始或主持人未发起通话"_s);
    const QPointer<MeetingRoomStartup> guard(this);
    auto fetching = m_context.repository().getSfuSession(m_callId, m_context.roomId());
    std::optional<webrtc::ImSfuSession> session = co_await fetching;
    if (!session)
        throw MeetingStateError(u"SFU 未配置或不可用"_s);
    if (!guard)
        co_return false;
    m_session = std::move(session);
    co_return true;
}

QCoro::Task<bool> MeetingRoomStartup::askConsent()
{
    const QPointer<MeetingRoomStartup> guard(this);
    m_wantVideo = m_room.callModeEffective() == MeetingCallMode::video;
    bool consent = false;
    if (m_context.hooks().confirmConnect) {
        auto asking = m_context.hooks().confirmConnect();
        consent = co_await asking;
    }
    if (!guard || !m_context.pageShown())
        co_return false;
    if (!consent)
        declineConsent();
    co_return consent;
}

void MeetingRoomStartup::declineConsent()
{
    m_context.logFlow(u"bootstrap.cancelledByConsent"_s);
    m_leaving.leaveAfterDeclinedConsent();
    if (m_context.hooks().popPage && m_context.hooks().popPage())
        return;
    _connecting = false;
    _connectError = u"已取消连接"_s;
    m_context.requestRebuild();
}

QCoro::Task<bool> MeetingRoomStartup::askCameraPermission()
{
    if (!m_wantVideo || !m_switches.camOn())
        co_return true;
    auto asking = askDevicePermission(platform::Permission::camera, u"bootstrap.cameraPermission"_s,
                                      MeetingMediaSwitch::camera);
    co_return co_await asking;
}

QCoro::Task<bool> MeetingRoomStartup::askMicrophonePermission()
{
    if (!m_switches.micOn())
        co_return true;
    auto asking = askDevicePermission(platform::Permission::microphone, u"bootstrap.microphonePermission"_s,
                                      MeetingMediaSwitch::microphone);
    co_return co_await asking;
}

QCoro::Task<bool> MeetingRoomStartup::askDevicePermission(platform::Permission permission, QString flowEvent,
                                                          MeetingMediaSwitch which)
{
    const QPointer<MeetingRoomStartup> guard(this);
    auto asking = permissionGranted(m_context.container().read(platform::permissionsPluginProvider), permission);
    const bool ok = co_await asking;
    if (!guard || !m_context.pageShown())
        co_return false;
    m_context.logFlow(flowEvent, {{u"ok"_s, meetingFlowFlag(ok)}});
    if (!ok)
        m_switches.turnOff(which);
    co_return true;
}

QCoro::Task<bool> MeetingRoomStartup::connectPeer()
{
    const MeetingRoomPeerFactory makePeer = m_context.container().read(meetingRoomPeerFactoryProvider);
    if (!makePeer)
        throw MeetingStateError(u"会议媒体不可用"_s);
    const std::shared_ptr<MeetingRoomPeer> peer = makePeer(*m_session);
    m_context.setPeer(peer);
    m_context.logFlow(u"bootstrap.connectSfu.start"_s, {{u"wantVideo"_s, meetingFlowFlag(m_wantVideo)},
                                                         {u"micOn"_s, meetingFlowFlag(m_switches.micOn())},
                                                         {u"camOn"_s, meetingFlowFlag(m_switches.camOn())}});
    auto connecting = peer->connect(m_binding.peerOptions(m_wantVideo, m_mediaChanged));
    co_await connecting;
    co_return true;
}

void MeetingRoomStartup::connected()
{
    _connecting = false;
    m_context.setRtcReady(true);
    m_context.requestRebuild();
    m_room.startRoomPoll();
    m_room.pollInBackground(true);
    if (const std::shared_ptr<MeetingRoomPeer> &peer = m_context.peer())
        peer->setRemoteMixOutputEnabled(m_binding.speakerOn());
    async::fireAndForget(m_binding.refreshRemoteVideo(), "meeting_in_call");
    m_context.logFlow(u"bootstrap.connectSfu.ready"_s, {{u"rtcReady"_s, u"true"_s},
                                                        {u"speakerOn"_s, meetingFlowFlag(m_binding.speakerOn())}});
    // What the peer told while it connected is followed now (a session it lost already goes to the restore).
    if (m_mediaChanged)
        m_mediaChanged();
}

void MeetingRoomStartup::failStartup(const QString &text)
{
    m_context.logFlow(u"bootstrap.failed"_s, {{u"err"_s, text}});
    if (!m_context.pageShown())
        return;
    _connecting = false;
    _connectError = text;
    m_context.requestRebuild();
}

} // namespace velmora::meeting
