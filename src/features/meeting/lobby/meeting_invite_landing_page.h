#pragma once

#include "core/navigation/page.h"
#include "core/navigation/route_args/meeting_route_args.h"

#include <QCoro/QCoroTask>

namespace velmora::meeting {

// "/meeting/invite": where an invite link leads. Shows only a waiting indicator while it looks the
// meeting number up, checks the link's room id against the room found and hands over to the looked-up
// join, which replaces it with the in-meeting page. Every other outcome closes it with a snackbar.
class MeetingInviteLandingPage : public navigation::Page
{
    Q_OBJECT
public:
    MeetingInviteLandingPage(state::ProviderContainer &container, MeetingInviteLandingRouteArgs args,
                             QWidget *parent = nullptr);

    // Audio when the mode text, trimmed and lower-cased, is "audio"; video otherwise.
    static MeetingCallMode linkMode(const QString &modeText);

private:
    // Runs once, after the first frame.
    QCoro::Task<> _resolve();
    // Closes this page with `notice`.
    void closeWith(const QString &notice);

    state::ProviderContainer &m_container;
    MeetingInviteLandingRouteArgs m_args;
};

} // namespace velmora::meeting
