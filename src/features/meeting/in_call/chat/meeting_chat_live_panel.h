#pragma once

#include "features/meeting/application/meeting_room_events.h"
#include "features/meeting/in_call/chat/meeting_chat_timeline.h"

#include "core/realtime/event_listeners.h"
#include "core/state/consumer_scope.h"
#include "design_system/components/virtual_list_view.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <memory>

class QLineEdit;

namespace velmora::async {
class Timer;
}
namespace velmora::design {
class StyledLabel;
class ThemeButton;
}
namespace velmora::state {
class ProviderContainer;
}

namespace velmora::meeting {

struct MeetingChatPanelArgs
{
    qint64 roomId = 0;
};

// The room's text chat while the meeting runs: the messages held while the panel is shown (fetched after
// the last one fetched when it opens, every 45 s and after each send; merged from the room's
// "meeting_chat" events), and the viewer's input. While the host has muted the viewer's chat the input is
// read-only and nothing is sent; the service's 403 "chat_muted_by_host" covers the time before the
// screen learns of it. Closing the panel drops everything it holds. The viewer's own messages read
// "我" / "You": the viewer is the signed-in profile, followed while the panel is open (a profile that
// arrives later relabels the rows).
class MeetingChatLivePanel : public QWidget, private design::VirtualListRowFactory
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPollPeriod{45000};

    MeetingChatLivePanel(state::ProviderContainer &container, MeetingChatPanelArgs args, QWidget *parent = nullptr);
    ~MeetingChatLivePanel() override;

    // Whether the host has muted the viewer's chat (the screen's latest member list says).
    void setChatMuted(bool muted);
    bool chatMuted() const { return m_chatMuted; }

    const MeetingChatTimeline &timeline() const { return m_timeline; }
    bool sending() const { return m_sending; }
    QLineEdit *input() const { return m_input; }

    // One room event: a chat message is merged, the socket's reopening reads what was missed (the panel
    // listens to its room itself; benchmarks hand events in too).
    void handleRoomEvent(const MeetingRoomEvent &event);

Q_SIGNALS:
    // The close button: the screen hides the panel.
    void closeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<> _poll();
    QCoro::Task<> _send();
    void _mergeWsChat(const MeetingRoomEvent &event);
    QWidget *createRow(int kind) override;
    void bindRow(QWidget *row, int index) override;
    void rowAdded(qsizetype index);
    void showRows();
    void applyMuted();
    void pollInBackground();

    state::ProviderContainer &m_container;
    const MeetingChatPanelArgs m_args;
    qint64 m_viewerUserId = 0; // 0 while no profile is loaded
    MeetingChatTimeline m_timeline;
    QList<design::VirtualListRow> m_listRows;
    bool m_sending = false;
    bool m_chatMuted = false;

    design::VirtualListView *m_list = nullptr;
    design::StyledLabel *m_mutedLine = nullptr;
    QLineEdit *m_input = nullptr;
    design::ThemeButton *m_send = nullptr;
    std::unique_ptr<async::Timer> m_pollTimer;
    realtime::Registration m_roomEvents;
    state::ConsumerScope m_scope; // last: ends first
};

} // namespace velmora::meeting
