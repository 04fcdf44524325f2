#pragma once

#include <QCoro/QCoroTask>

#include <functional>

class QWidget;

namespace velmora::state {
class ProviderContainer;
}

namespace velmora::meeting {

// What the More sheet is opened with; it acts on these values only.
struct MeetingMoreSheetArgs
{
    qint64 roomId = 0;
    bool viewerIsHost = false;
    bool viewerIsCreator = false;   // the room's creator (or its host when it names no creator)
    bool recordingActive = false;   // the room's flag when the sheet opened; false while it is not loaded
    std::function<void()> onLayout; // empty: no layout item (audio rooms)
    std::function<void()> onOpenChat;
};

// The in-meeting actions without a control of their own: the own hand, every hand (host), the chat, the
// layout, the cloud recording's start or stop (host) and its history (creator). Every item closes the
// sheet first; the service actions then report by notice while `context` is still shown.
QCoro::Task<> showMeetingMoreLiveSheet(QWidget *context, state::ProviderContainer &container, MeetingMoreSheetArgs args);

} // namespace velmora::meeting
