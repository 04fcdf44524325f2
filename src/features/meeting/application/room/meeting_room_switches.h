#pragma once

// The own microphone and camera switches and presenting the own screen. Turning a switch on is refused
// with a notice when the host muted that device or the mic queue keeps the user off the floor
// (meeting_switch_guard.h); the host's mutes and the floor turn switches off as the room's reads say.
// Once connected, each flip goes to the peer. Presenting keeps the presenter role on the service and
// the peer's screen capture in step.

#include "features/meeting/application/room/meeting_room_context.h"
#include "features/meeting/application/room/meeting_room_state.h"
#include "features/meeting/application/room/meeting_switch_guard.h"

#include "core/webrtc/desktop_capture_source.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace velmora::meeting {

class MeetingRoomSwitches
{
public:
    // `tracksChanged` is told after the peer's local media changed (the stage binding's preview).
    MeetingRoomSwitches(MeetingRoomContext &context, const MeetingRoomState &room, std::function<void()> tracksChanged);

    bool micOn() const { return _micOn; }
    bool camOn() const { return _camOn; }
    bool sharingScreen() const { return _sharingScreen; }

    // The Mic and Video buttons; false when refused (nothing changed then).
    bool toggle(MeetingMediaSwitch which);
    // A refused permission at the start-up turns its switch off.
    void turnOff(MeetingMediaSwitch which);
    // What a room read says of the own switches: the host's mutes and the floor turn them off (the floor
    // moving away from me says so after the next frame) and a share the host cleared stops capturing;
    // once connected the peer's senders follow.
    void followRoom(const MeetingRoomApplied &applied);

    // The share sheet's report.
    void setSharingScreen(bool sharing);
    // The share sheet's start and stop (see MeetingRoomController); the failure's text, or none.
    QCoro::Task<std::optional<QString>> startScreenShare(webrtc::DesktopCaptureSource source);
    QCoro::Task<std::optional<QString>> stopScreenShare();
    // An ending stops the own share: the service is told, the capture stops; failures are ignored.
    QCoro::Task<> stopScreenShareOnLeave();

private:
    QCoro::Task<> stopCaptureAfterHostClearedShare();
    bool wantVideo() const;

    MeetingRoomContext &m_context;
    const MeetingRoomState &m_room;
    std::function<void()> m_tracksChanged;
    bool _micOn = false;
    bool _camOn = false;
    bool _sharingScreen = false;
};

} // namespace velmora::meeting
