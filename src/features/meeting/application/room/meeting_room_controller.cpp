// The controller's life: creation, the parts wired together, the page's reports, the room events, the
// application's lifecycle and the media diagnostics.

#include "features/meeting/application/room/meeting_room_controller.h"

#include "features/meeting/application/room/meeting_room_peer.h"

#include "core/async/fire_and_forget.h"
#include "core/state/provider_container.h"
#include "l10n/active_localization.h"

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
    // Reached only by a value outside the four listed states; the switch has no default case.
    return u"unknown"_s;
}

// Index 0 and anything out of range lead to the home route, so the result is always a location
// that can be opened.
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

std::shared_ptr<MeetingRoomController> MeetingRoomController::create(state::ProviderContainer &container,
                                                                     MeetingInCallRouteArgs args, MeetingRoomHooks hooks)
{
    std::shared_ptr<MeetingRoomController> controller(
        new MeetingRoomController(container, std::move(args), std::move(hooks)));
    // Can only happen once the shared pointer exists, hence not in the constructor. The context
    // keeps it weakly, so the controller does not keep itself alive; an ending takes a strong
    // reference through keepOwner() when it has to outlast the page.
    controller->m_context.setOwner(controller);
    // Subscriptions start only after the owner is set, so an event that leads to an ending already
    // finds a controller to hold.
    controller->initialize();
    return controller;
}

MeetingRoomController::MeetingRoomController(state::ProviderContainer &container, MeetingInCallRouteArgs args,
                                             MeetingRoomHooks hooks)
    : m_context(container, std::move(args), std::move(hooks))
    , m_room(m_context)
    , m_switches(m_context, m_room, [this] { mediaChanged(); })
    , m_renderers(m_context)
    , m_binding(m_context, m_room, m_switches, m_renderers,
                [this](qint64 userId) { m_room.memberLeftTheCall(userId); })
    , m_leaving(m_context, m_room, m_switches, m_renderers, m_binding)
    , m_recovery(m_context, m_room, m_renderers, m_binding,
                 [this] {
                     // Built each time recovery asks, so a replaced peer follows the call mode in
                     // force at that moment and not the one at creation.
                     return m_binding.peerOptions(m_room.callModeEffective() == MeetingCallMode::video,
                                                  [this] { mediaChanged(); });
                 })
    , m_startup(m_context, m_room, m_switches, m_renderers, m_binding, m_leaving, [this] { mediaChanged(); })
    , m_scope(container)
{
}

MeetingRoomController::~MeetingRoomController() = default;

void MeetingRoomController::initialize()
{
    // The container's listeners and the room events are plain callbacks without a receiving
    // QObject, so they check this pointer; the connections made with `this` end by themselves.
    const QPointer<MeetingRoomController> self(this);
    // The parts report through the context or their own signals, and these are passed on so that
    // the page needs to know the controller alone.
    connect(&m_context, &MeetingRoomContext::changed, this, &MeetingRoomController::changed);
    connect(&m_startup, &MeetingRoomStartup::ended, this, &MeetingRoomController::startupEnded);
    connect(&m_leaving, &MeetingRoomLeaving::released, this, &MeetingRoomController::released);
    connect(&m_room, &MeetingRoomState::roomApplied, this, [this](const MeetingRoomApplied &applied) {
        // Handed the role (by the host, or by the service when the host went): the host's controls show.
        if (!applied.wasHost && m_room.isHost())
            m_context.notice(l10n::pick(u"您已成为主持人"_s, u"You are now the host"_s));
        // The switches follow the new room state before a media sync is requested, so that sync
        // works with the switches as the room now allows them.
        m_switches.followRoom(applied);
        // Before the peer has connected there is nothing to sync.
        if (m_context.rtcReady() && m_context.peer())
            m_binding.requestMediaSync();
    });
    // No longer a member: let go while away, she joins again; taken out, or refused again, the meeting ends.
    connect(&m_room, &MeetingRoomState::membershipRevoked, &m_recovery, &MeetingRoomRecovery::membershipLost);
    connect(&m_recovery, &MeetingRoomRecovery::roomGone, this,
            [this] { async::fireAndForget(m_leaving.endForLostMembership(), "meeting_in_call"); });
    m_scope.listen(platform::appLifecycleStateProvider, [self](platform::AppLifecycleState state) {
        if (self)
            self->didChangeAppLifecycleState(state);
    });
    // Room events are handled in every phase, from creation to the page's end.
    m_roomEvents = meetingListenToRoomEvents(m_context.container(), m_context.roomId(),
                                             [self](const MeetingRoomEvent &event) {
                                                 if (self)
                                                     self->handleRoomEvent(event);
                                             });
    const MeetingInCallRouteArgs &args = m_context.args();
    // Records how the page was entered, so the later lines of the flow log can be read against the
    // mode and the switches asked for.
    m_context.logFlow(u"initState"_s, {{u"roomId"_s, QString::number(args.roomId)},
                                       {u"mode"_s, meetingCallModeName(args.linkPreferredMode)},
                                       {u"startMic"_s, meetingFlowFlag(args.startMic)},
                                       {u"startCam"_s, meetingFlowFlag(args.startCam)}});
}

void MeetingRoomController::start()
{
    m_startup.start();
}

// The shared callback for media changes of the first peer, of a restored one and of the switches.
// The binding takes up the peer's media first, then recovery looks at the state of the connection.
void MeetingRoomController::mediaChanged()
{
    m_binding.followPeerMedia();
    m_recovery.follow();
}

void MeetingRoomController::rejoin()
{
    m_recovery.rejoin();
}

bool MeetingRoomController::connecting() const
{
    // Restoring counts as connecting too, so the page shows one waiting state for the first
    // connection and for a later one.
    return m_startup.connecting() || restoring();
}

bool MeetingRoomController::restoring() const
{
    // Once recovery has a state of its own, that state decides: a restoring that failed gives
    // false here even though the connection is still lost, so the failure can be shown instead of
    // endless waiting.
    if (m_recovery.state() != MeetingRestore::none)
        return m_recovery.state() == MeetingRestore::restoring;
    // Lost: the peer's own recovery runs, or the restoring is about to start.
    const std::shared_ptr<MeetingRoomPeer> &peer = m_context.peer();
    // Requires that the peer had connected before; during the first connection the start-up
    // answers for the waiting.
    return m_context.rtcReady() && peer && peer->connectionLost();
}

const std::optional<QString> &MeetingRoomController::connectError() const
{
    // A failed restoring is the newer event, so it hides any error left from the start-up.
    return m_recovery.failure() ? m_recovery.failure() : m_startup.connectError();
}

void MeetingRoomController::leave()
{
    m_leaving.leave();
}

void MeetingRoomController::browseAppWhileMeetingContinues()
{
    // The home route goes above the meeting page, which stays in place; nothing is released and
    // the call goes on.
    if (m_context.pageShown() && m_context.hooks().pushAbove)
        m_context.hooks().pushAbove(u"/"_s);
}

void MeetingRoomController::selectMainTab(int index)
{
    // Unlike browsing above the page, this goes through the leaving part, which is given the tab's
    // location.
    m_leaving.goToMainTab(mainTabLocation(index));
}

void MeetingRoomController::setSharingScreen(bool sharing)
{
    m_switches.setSharingScreen(sharing);
}

QCoro::Task<std::optional<QString>> MeetingRoomController::startScreenShare(webrtc::DesktopCaptureSource source)
{
    return m_switches.startScreenShare(std::move(source));
}

QCoro::Task<std::optional<QString>> MeetingRoomController::stopScreenShare()
{
    return m_switches.stopScreenShare();
}

bool MeetingRoomController::toggleMic()
{
    // Both toggles use the same path in the switches and differ only in the switch they name.
    return m_switches.toggle(MeetingMediaSwitch::microphone);
}

bool MeetingRoomController::toggleCam()
{
    return m_switches.toggle(MeetingMediaSwitch::camera);
}

void MeetingRoomController::toggleSpeaker()
{
    m_binding.toggleSpeaker();
}

void MeetingRoomController::setChatPanelOpen(bool open)
{
    m_room.setChatPanelOpen(open);
}

void MeetingRoomController::setSpeakerIndex(int index)
{
    m_binding.setSpeakerIndex(index);
}

void MeetingRoomController::setShownVideo(const QSet<qint64> &userIds)
{
    m_binding.setShownVideo(userIds);
}

// Closing ends the meeting, chat only counts a message, and the other kinds are taken as a hint
// that something changed: the state is fetched again, not read from the event.
void MeetingRoomController::handleRoomEvent(const MeetingRoomEvent &event)
{
    switch (event.kind) {
    case MeetingRoomEventKind::closed:
        // The ending is a coroutine and this handler cannot wait for it, so it runs on its own and
        // the handler returns.
        async::fireAndForget(m_leaving.endForClosedMeeting(), "meeting_in_call");
        return;
    case MeetingRoomEventKind::recording:
    case MeetingRoomEventKind::members:
    case MeetingRoomEventKind::room:
    case MeetingRoomEventKind::reopened: // the events missed while the socket was away
        // One poll serves these four kinds, since it brings the current state whatever was missed
        // or arrived out of order.
        m_room.pollInBackground();
        return;
    case MeetingRoomEventKind::chat:
        m_room.countChatMessage(event);
        return;
    }
}

void MeetingRoomController::didChangeAppLifecycleState(platform::AppLifecycleState state)
{
    // Logged for each state, before the check below, so the log also shows when the application
    // went away.
    m_context.logFlow(u"lifecycle."_s + lifecycleName(state));
    // Only coming back to the front has work to do, and only while the page is still there.
    if (state != platform::AppLifecycleState::resumed || !m_context.pageShown())
        return;
    // Back in front: renderers bound while the window was hidden get their streams again. (Moving the
    // application to the background after a resume does nothing on the desktop.)
    if (m_context.rtcReady() && callModeEffective() == MeetingCallMode::video && m_context.peer())
        async::fireAndForget(m_binding.refreshRemoteVideo(), "meeting_in_call");
}

void MeetingRoomController::showMediaDiagnostics()
{
    if (!m_context.pageShown())
        return;
    const std::optional<MeetingRoom> &room = m_room.room();
    const std::shared_ptr<MeetingRoomPeer> &peer = m_context.peer();
    // Null before the peer is made or after its release; the track counts below then read 0.
    const webrtc::MediaStreamPtr local = peer ? peer->localPreviewStream() : nullptr;
    QString text = u"媒体调试 · 会中生效="_s;
    text += callModeEffective() == MeetingCallMode::video ? u"视频会议(视+音)"_s : u"语音会议(仅音)"_s;
    text += u" · 入会args="_s + (m_context.args().linkPreferredMode == MeetingCallMode::video ? u"视频"_s : u"音频"_s);
    // Until the room is loaded, its mode is written as "-" and the audio flag as "?", which keeps
    // unknown apart from false.
    text += u" · 房间mode="_s + (room ? room->mode : u"-"_s);
    text += u" isAudioMode="_s + (room ? meetingFlowFlag(room->isAudioMode()) : u"?"_s);
    text += u" · 本机上行 视频轨="_s + QString::number(local ? local->videoTracks().size() : 0);
    text += u" 音轨="_s + QString::number(local ? local->audioTracks().size() : 0);
    text += u" · 工具栏摄像头="_s + (m_switches.camOn() ? u"开"_s : u"关"_s);
    // The page's own display is preferred; without that hook the same text goes out as a short
    // notice.
    if (m_context.hooks().showDiagnostics)
        m_context.hooks().showDiagnostics(text);
    else
        m_context.notice(text);
}

void MeetingRoomController::pageDisposed()
{
    // Makes a second call harmless: pageEnded() below clears the flag, so the clean-up runs once.
    if (!m_context.pageShown())
        return;
    m_context.logFlow(u"dispose.start"_s);
    // Comes before the other steps, so callbacks they set off already see the page as gone and
    // send it no notices.
    m_context.pageEnded();
    m_room.stopRoomPoll();
    // A start-up waiting for the host's call is released and stops.
    m_room.releaseHostCallWaiter();
    // The page's widgets are going, so the renderers let go of their streams before the leaving
    // part takes over.
    m_renderers.unbindCoreRenderers();
    // From here no room event and no lifecycle change reaches the controller, even if an ending
    // keeps it alive for a while.
    m_roomEvents.cancel();
    m_scope.clear();
    // Last, when polling, events and renderers are already detached and nothing else can interfere
    // with how the leaving part finishes.
    m_leaving.pageEnded();
}

} // namespace velmora::meeting
