#pragma once

#include "core/navigation/page.h"
#include "core/navigation/route_args/meeting_route_args.h"

namespace velmora::meeting {

// "/meeting/room/:roomId": for now a plain screen that shows which meeting it was opened for (title,
// meeting number, mode and the starting microphone and camera) until the call screen is built on it.
class MeetingInCallPage : public navigation::Page
{
    Q_OBJECT
public:
    MeetingInCallPage(state::ProviderContainer &container, MeetingInCallRouteArgs args, QWidget *parent = nullptr);

    const MeetingInCallRouteArgs &args() const { return m_args; }

private:
    MeetingInCallRouteArgs m_args;
};

} // namespace velmora::meeting
