#pragma once

#include "core/navigation/page.h"
#include "core/navigation/route_args/meeting_route_args.h"

#include <memory>

class QVBoxLayout;

namespace velmora::meeting {

class MeetingControlsSheet;
class MeetingInCallStage;
class MeetingInCallTopBar;
class MeetingRoomController;

// "/meeting/room/:roomId": the running meeting on a dark screen over its controller: the top bar, the
// stage (MeetingInCallStage) and the controls sheet over the bottom edge; the dialogs the controller asks for.
// The back action opens the main screen above the meeting, which keeps running.
class MeetingInCallPage : public navigation::Page
{
    Q_OBJECT
public:
    MeetingInCallPage(state::ProviderContainer &container, MeetingInCallRouteArgs args, QWidget *parent = nullptr);
    ~MeetingInCallPage() override;

    const MeetingInCallRouteArgs &args() const { return m_args; }
    MeetingRoomController &controller() const { return *m_controller; }
    MeetingInCallStage &stage() const { return *m_stage; }

    bool takeBackAction() override;
    void retranslate() override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void paintFromController();
    bool _chatMutedByHostForMe() const;
    // The More sheet's layout item: gallery and speaker in turn, with a notice naming the new one.
    void _cycleLayoutFromMore();

    state::ProviderContainer &m_container;
    MeetingInCallRouteArgs m_args;
    std::shared_ptr<MeetingRoomController> m_controller;
    MeetingInCallTopBar *m_topBar = nullptr;
    QVBoxLayout *m_body = nullptr;
    MeetingInCallStage *m_stage = nullptr;
    MeetingControlsSheet *m_controls = nullptr;
};

} // namespace velmora::meeting
