/*
 * Keeps the own microphone, camera and sharing flags and carries them to the peer. The flags
 * change first, a rebuild is asked for next, and the peer's work runs detached, so the buttons
 * never wait for the media. followRoom() takes the new state from m_room and the old one from its
 * argument, so the room has to be stored before it is called. The sharing coroutines talk to the
 * service and to the peer's capture in turn, and undo or finish both sides when one fails.
 */
#include "features/meeting/application/room/meeting_room_switches.h"

#include "features/meeting/application/room/meeting_room_peer.h"

#include "core/async/fire_and_forget.h"
#include "core/log/log.h"
#include "l10n/active_localization.h"
#include "screen_kit/failure_texts.h"

#include <QPointer>

#include <exception>

using namespace Qt::StringLiterals;

namespace velmora::meeting {
namespace {

// Keeps the logged reason from being blank when an exception carries no text.
QString textOf(const std::exception &failure)
{
    const QString text = QString::fromUtf8(failure.what());
    return text.isEmpty() ? u"unknown error"_s : text;
}

QString stopFailed() { return l10n::pick(u"无法停止屏幕共享"_s, u"Could not stop screen sharing"_s); }

} // namespace

MeetingRoomSwitches::MeetingRoomSwitches(MeetingRoomContext &context, const MeetingRoomState &room,
                                         std::function<void()> tracksChanged)
    : m_context(context)
    , m_room(room)
    , m_tracksChanged(std::move(tracksChanged))
    , _micOn(context.args().startMic)
    , _camOn(context.args().startCam)
{
}

bool MeetingRoomSwitches::wantVideo() const
{
    return m_room.callModeEffective() == MeetingCallMode::video;
}

bool MeetingRoomSwitches::toggle(MeetingMediaSwitch which)
{
    const bool microphone = which == MeetingMediaSwitch::microphone;
    bool &on = microphone ? _micOn : _camOn;
    // The guard is asked about the state to be entered: with the microphone off, !on is true, a
    // request to turn on. It has to come before the flip, because a refusal leaves flag, peer and
    // page as they were.
    if (const auto refusal = meetingMediaSwitchRefusal(which, !on, m_room.room(), m_room.memberRows(), m_context.me())) {
        m_context.notice(*refusal);
        return false;
    }
    on = !on;
    if (microphone)
        m_context.logFlow(u"toggle.mic"_s, {{u"micOn"_s, meetingFlowFlag(on)}});
    else
        m_context.logFlow(u"toggle.cam"_s, {{u"camOn"_s, meetingFlowFlag(on)}});
    // Until the connection is ready only the flag changes; MeetingStageBinding::peerOptions() puts
    // it into the connect options.
    if (const std::shared_ptr<MeetingRoomPeer> &peer = m_context.peer(); peer && m_context.rtcReady())
        async::fireAndForget(microphone ? peer->setLocalMicEnabled(on) : peer->setLocalCamEnabled(on), "meeting_in_call");
    m_context.requestRebuild();
    return true;
}

// Skips the guard and the peer: only the flag and the page change here.
void MeetingRoomSwitches::turnOff(MeetingMediaSwitch which)
{
    (which == MeetingMediaSwitch::microphone ? _micOn : _camOn) = false;
    m_context.requestRebuild();
}

void MeetingRoomSwitches::followRoom(const MeetingRoomApplied &applied)
{
    const qint64 myId = m_context.me();
    // The optional is dereferenced unchecked, so a room read must have been applied before this is
    // called.
    const MeetingRoom &room = *m_room.room();
    const bool queue = room.micQueueEnabled;
    const qint64 newFloor = room.floorUserId;
    // True only for the read in which the floor leaves me. With me as 7, old floor 7 and new floor
    // 9 give the notice; the next read has 9 and 9 and gives none.
    const bool floorMovedAway = queue && !m_room.isHost() && myId >= 1 && applied.oldFloorUserId == myId
                                && newFloor != myId;
    const bool mustGoQuiet = queue && !m_room.isHost() && myId >= 1 && newFloor != myId && (_micOn || _camOn);
    if (applied.myRow && applied.myRow->micMutedByHost)
        _micOn = false;
    if (applied.myRow && applied.myRow->camMutedByHost)
        _camOn = false;
    if (mustGoQuiet) {
        _micOn = false;
        _camOn = false;
    }
    m_context.requestRebuild();

    if (floorMovedAway) {
        // After the next frame, so that the switches already show off.
        async::defer(&m_context, [context = &m_context] {
            context->notice(l10n::pick(u"发言权已切换，你的麦克风和摄像头已关闭。"_s,
                                       u"The floor moved to someone else; your mic and camera were turned off."_s));
        });
    }
    // The host cleared the share: the capture stops here too, not only on the service.
    if (_sharingScreen && myId >= 1 && applied.oldPresentingUserId == myId && room.presentingUserId != myId)
        async::fireAndForget(stopCaptureAfterHostClearedShare(), "meeting_in_call");

    const std::shared_ptr<MeetingRoomPeer> &peer = m_context.peer();
    // The flags are sent even when this read changed nothing, and this is how a host's mute taken
    // over above reaches the peer.
    if (!applied.skipLocalSfuSenderResync && peer && m_context.rtcReady()) {
        async::fireAndForget(peer->setLocalMicEnabled(_micOn), "meeting_in_call");
        // While the own screen is shared the video sender carries the screen, not the camera: applying
        // the camera switch (off, as sharing with the camera off leaves it) would black the share out at
        // every read of the room.
        if (!_sharingScreen)
            async::fireAndForget(peer->setLocalCamEnabled(_camOn), "meeting_in_call");
    }
}

void MeetingRoomSwitches::setSharingScreen(bool sharing)
{
    if (_sharingScreen == sharing)
        return;
    _sharingScreen = sharing;
    m_context.requestRebuild();
}

// Started when the read before named me as presenter and the new one does not. A read that misses
// a share begun just now (0 before, 0 after) therefore leaves the capture running.
QCoro::Task<> MeetingRoomSwitches::stopCaptureAfterHostClearedShare()
{
    const QPointer<MeetingRoomContext> guard(&m_context);
    // A QCoro task runs at once up to its first suspension, so the flag is already down when
    // followRoom() reaches its peer part, and the camera switch is applied again there.
    setSharingScreen(false);
    // A copy of the pointer, not a reference to the context's: the peer has to outlive the await
    // even if the context lets go of it.
    const std::shared_ptr<MeetingRoomPeer> peer = m_context.peer();
    if (!peer)
        co_return;
    try {
        auto stopping = peer->stopDisplayCapture(_camOn, [] {}, wantVideo());
        co_await stopping;
    } catch (...) {
    }
    // This class is no QObject, so the guard on the context stands in for it: no member may be
    // touched after the await before the guard is checked.
    if (guard && m_context.pageShown())
        m_tracksChanged();
}

QCoro::Task<std::optional<QString>> MeetingRoomSwitches::startScreenShare(webrtc::DesktopCaptureSource source)
{
    // Held in the coroutine's frame to its end; the code after each await uses members without a
    // guard and relies on it.
    const auto keep = m_context.keepOwner();
    const qint64 roomId = m_context.roomId();
    const std::shared_ptr<MeetingRoomPeer> peer = m_context.peer();
    const auto onChanged = [guard = QPointer<MeetingRoomContext>(&m_context), this] {
        if (guard)
            m_tracksChanged();
    };
    bool captureStarted = false;
    std::optional<QString> failureText;
    try {
        // The role comes before the capture, so a refusal by the service means the screen is never
        // captured; captureStarted stays false and the undoing below leaves the peer alone.
        co_await m_context.repository().startScreenShare(roomId);
        if (peer) {
            captureStarted = true; // a capture that fails half-way may hold the screen all the same
            co_await peer->startDisplayCapture(onChanged, source);
        }
        setSharingScreen(true);
        onChanged();
        co_return std::nullopt;
    } catch (const std::exception &failure) {
        log::write(u"meeting_in_call", u"screenShareStartFailed", {{u"reason"_s, textOf(failure)}});
        failureText = kit::shownFailureText(std::current_exception(),
                                            l10n::pick(u"无法开始屏幕共享"_s, u"Could not start screen sharing"_s));
    }
    // Reached only after a failure, as success has returned above. The undoing stands outside the
    // handler because co_await is not allowed in one, which is also why the text was saved first.
    try {
        co_await m_context.repository().stopScreenShare(roomId);
    } catch (const std::exception &) {
        // The role may never have been granted; either way there is nothing more to do.
    }
    if (captureStarted) {
        try {
            co_await peer->stopDisplayCapture(_camOn, onChanged, wantVideo());
        } catch (const std::exception &failure) {
            log::write(u"meeting_in_call", u"screenShareReleaseFailed", {{u"reason"_s, textOf(failure)}});
        }
    }
    co_return failureText;
}

QCoro::Task<std::optional<QString>> MeetingRoomSwitches::stopScreenShare()
{
    const auto keep = m_context.keepOwner();
    const std::shared_ptr<MeetingRoomPeer> peer = m_context.peer();
    const auto onChanged = [guard = QPointer<MeetingRoomContext>(&m_context), this] {
        if (guard)
            m_tracksChanged();
    };
    std::optional<QString> failureText;
    try {
        co_await m_context.repository().stopScreenShare(m_context.roomId());
    } catch (...) {
        failureText = kit::shownFailureText(std::current_exception(), stopFailed());
    }
    if (peer) {
        try {
            co_await peer->stopDisplayCapture(_camOn, onChanged, wantVideo());
        } catch (...) {
            // The first failure wins: if the service and the capture both fail, the service's text
            // is returned. A failure of the service does not keep the capture from being stopped.
            if (!failureText)
                failureText = kit::shownFailureText(std::current_exception(), stopFailed());
        }
    }
    // The flag drops even after a failure, so the page shows no share while the caller gets the
    // text.
    setSharingScreen(false);
    onChanged();
    co_return failureText;
}

QCoro::Task<> MeetingRoomSwitches::stopScreenShareOnLeave()
{
    if (!_sharingScreen)
        co_return;
    const QPointer<MeetingRoomContext> guard(&m_context);
    try {
        auto stopping = m_context.repository().stopScreenShare(m_context.roomId());
        co_await stopping;
    } catch (...) {
    }
    if (!guard)
        co_return;
    // Fetched after the service's answer, so a peer released during that wait is not used.
    if (const std::shared_ptr<MeetingRoomPeer> peer = m_context.peer()) {
        try {
            auto capturing = peer->stopDisplayCapture(_camOn, [] {}, wantVideo());
            co_await capturing;
        } catch (...) {
        }
    }
    if (!guard)
        co_return;
    // Set directly, not through setSharingScreen(), which would ask for a rebuild even when the
    // page is no longer shown.
    _sharingScreen = false;
    if (m_context.pageShown())
        m_context.requestRebuild();
}

} // namespace velmora::meeting
