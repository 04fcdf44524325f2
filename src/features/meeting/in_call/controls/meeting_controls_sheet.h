#pragma once

#include "features/meeting/in_call/controls/meeting_control_buttons.h"

#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QVariantAnimation;

namespace velmora::async {
class Timer;
}
namespace velmora::design {
class ImChromeAppBottomNav;
}
namespace velmora::state {
class ProviderContainer;
}

namespace velmora::meeting {

class MeetingChatLivePanel;

// What the bar's buttons do; the chat button is the sheet's own (it docks the chat panel).
struct MeetingControlActions
{
    std::function<void()> mic;
    std::function<void()> video;
    std::function<void()> speaker;
    std::function<void()> share;
    std::function<void()> members;
    std::function<void()> invite;
    std::function<void()> more;
    std::function<void()> leave;
};

struct MeetingControlsSheetArgs
{
    qint64 roomId = 0;
    MeetingControlActions actions;
    // The chat panel opened (its unread count starts again from 0) or closed.
    std::function<void(bool open)> onChatPanelOpenChanged;
    // A main place picked in the bottom navigation (0 "/" .. 4 "/evidence").
    std::function<void(int index)> onMainNavSelected;
};

// The in-meeting controls, laid over the lower edge of the page that is their parent and spanning its
// width. Expanded: a drag handle, the docked chat panel while it is open, the control bar and the dark
// main navigation; collapsed: a slim peek bar that a tap or an upward swipe expands. Size changes
// animate over 260 ms (ease-out cubic), anchored at the bottom.
//
// The sheet starts collapsed. While expanded, every pointer going down anywhere on the page (observed,
// never consumed) and the Mic, Video and Speaker buttons restart a 10-second countdown on the
// injectable clock after which the sheet collapses, except while the chat panel is open, which keeps
// it expanded; closing the panel starts the countdown again. A downward fling of the handle faster
// than 200 px/s collapses it at once. The chat panel stays open (hidden) while the sheet is collapsed.
class MeetingControlsSheet : public QWidget
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kAutoCollapse{10000};
    static constexpr int kAnimationMs = 260;
    static constexpr qreal kFlingVelocity = 200; // px/s, downward, to collapse from the handle
    static constexpr qreal kPeekSwipeStep = 8;   // px, upward in one move, to expand from the peek bar
    static constexpr int kPeekHeight = 40;       // the collapsed sheet: the page keeps this much clear

    MeetingControlsSheet(state::ProviderContainer &container, MeetingControlsSheetArgs args, QWidget *page);
    ~MeetingControlsSheet() override;

    // The page's latest state for the bar (the chat panel's flag is the sheet's own).
    void setBarState(const MeetingControlBarState &state);
    // Whether the host muted chat for the viewer (the page's latest member row says).
    void setChatMutedByHost(bool muted);
    // The More sheet's chat entry: docks the chat panel and expands the sheet.
    void openChatPanel();

    bool expanded() const { return _controlsSheetExpanded; }
    bool chatPanelOpen() const { return _chatPanelOpen; }
    // The height the sheet is growing or shrinking to.
    int targetHeight() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void _expandMeetingControlsSheet();
    void _collapseMeetingControlsSheet();
    void _bumpMeetingControlsHideTimer();
    void setChatPanelOpen(bool open);
    void toggleChatPanel();
    void runControl(MeetingControl control);
    void runSwitch(const std::function<void()> &action);
    void showContent();
    void animateToTarget();
    void sizeParts();
    void place();
    int chatPanelHeight() const;
    bool wide() const;

    state::ProviderContainer &m_container;
    MeetingControlsSheetArgs m_args;
    MeetingControlBarState m_state;
    bool m_chatMuted = false;

    bool _controlsSheetExpanded = false;
    std::unique_ptr<async::Timer> _controlsHideTimer;
    bool _chatPanelOpen = false;

    QWidget *m_expandedContent = nullptr;
    QWidget *m_chatSlot = nullptr;
    MeetingChatLivePanel *m_chat = nullptr;
    QWidget *m_barPanel = nullptr;
    QWidget *m_bar = nullptr;
    design::ImChromeAppBottomNav *m_nav = nullptr;
    QWidget *m_peek = nullptr;
    QVariantAnimation *m_animation = nullptr;
    int m_height = 0; // the sheet's current (animated) height
    bool m_watchingPointer = false;
};

} // namespace velmora::meeting
