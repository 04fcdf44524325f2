#pragma once

#include "core/navigation/page.h"
#include "core/navigation/route_args/meeting_route_args.h"

#include <memory>

class QVBoxLayout;

namespace velmora::design {
class StyledLabel;
}

namespace velmora::meeting {

class MeetingChatLivePanel;
class MeetingRoomController;

// "/meeting/room/:roomId": the running meeting. For now a plain screen over its controller: the status
// line, one line per stage tile and the Leave button; the dialogs the controller asks for. The back
// action opens the main screen above the meeting, which keeps running.
class MeetingInCallPage : public navigation::Page
{
    Q_OBJECT
public:
    MeetingInCallPage(state::ProviderContainer &container, MeetingInCallRouteArgs args, QWidget *parent = nullptr);
    ~MeetingInCallPage() override;

    const MeetingInCallRouteArgs &args() const { return m_args; }
    MeetingRoomController &controller() const { return *m_controller; }

    bool takeBackAction() override;

private:
    void paintFromController();
    void setChatOpen(bool open);
    void syncChatMuted();

    state::ProviderContainer &m_container;
    MeetingInCallRouteArgs m_args;
    std::shared_ptr<MeetingRoomController> m_controller;
    design::StyledLabel *m_status = nullptr;
    QVBoxLayout *m_tiles = nullptr;
    QVBoxLayout *m_chatSlot = nullptr;
    MeetingChatLivePanel *m_chat = nullptr;
};

} // namespace velmora::meeting
