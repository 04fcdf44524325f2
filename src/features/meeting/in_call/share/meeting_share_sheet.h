#pragma once

// The Share sheet of a running meeting: the own screen share's start or stop, the host's end of whoever
// presents, and the whiteboard's placeholder.

#include <QCoro/QCoroTask>

#include <memory>

class QWidget;

namespace velmora::state {
class ProviderContainer;
}

namespace velmora::meeting {

class MeetingRoomController;

// What the Share sheet is opened with; it acts on these values only.
struct MeetingShareSheetArgs
{
    qint64 roomId = 0;
    bool videoRoom = false;          // the room's effective call mode is video; nobody shares in an audio room
    bool memberShareAllowed = true;  // the room's flag; true while the room is not loaded
    bool viewerIsHost = false;
    bool sharing = false;            // the viewer presents now
    // Starts and stops the own share: the presenter role, the peer's capture and the sharing flag.
    std::weak_ptr<MeetingRoomController> presenting;
};

// The sheet's values for the meeting that `controller` runs.
MeetingShareSheetArgs meetingShareSheetArgs(MeetingRoomController &controller);

// Opens the Share sheet over `context` (the meeting page) and completes once the sheet has closed and
// the picked item's work has ended. Every item closes the sheet first. Starting asks for a screen or window (the source picker over the WebRTC
// plug-in of `container`) and hands it to the controller; stopping goes through the controller; the
// host's item clears the service's presenter. Each reports by notice: the start and stop through the
// messenger of `context` taken before the sheet closed, the others while `context` is still shown.
QCoro::Task<> showMeetingShareOptionsLive(QWidget *context, state::ProviderContainer &container,
                                          MeetingShareSheetArgs args);

} // namespace velmora::meeting
