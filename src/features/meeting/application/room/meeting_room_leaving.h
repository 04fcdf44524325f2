#pragma once

// The endings of a meeting for the user and the host's transfer: a member leaves (share, media, then the
// leave request), the host hands the role over or ends the meeting for everyone, the service closes the
// meeting or no longer counts the user, a member leaves for a main tab. One navigation lock lets exactly
// one ending navigate; the media are released once even when endings race. The page's end releases the
// media in the background and, for a user still in the room (signed out meanwhile), sends a best-effort
// leave with the session's token; closing the window releases the media and sends that leave first.

#include "features/meeting/application/room/meeting_room_context.h"
#include "features/meeting/application/room/meeting_room_renderers.h"
#include "features/meeting/application/room/meeting_room_state.h"
#include "features/meeting/application/room/meeting_room_switches.h"
#include "features/meeting/application/room/meeting_stage_binding.h"

#include "core/realtime/event_listeners.h"
#include "core/state/consumer_scope.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace velmora::meeting {

class MeetingRoomLeaving : public QObject
{
    Q_OBJECT
public:
    MeetingRoomLeaving(MeetingRoomContext &context, MeetingRoomState &room, MeetingRoomSwitches &switches,
                       MeetingRoomRenderers &renderers, MeetingStageBinding &binding);
    ~MeetingRoomLeaving() override;

    // The Leave button: the member's leave or the host's choice (transfer, end for everyone).
    void leave();
    // A main tab's location picked in the meeting: the host keeps the meeting running underneath; a
    // member leaves it (after confirming) for the tab.
    void goToMainTab(const QString &location);
    // The service closed the meeting ("meeting_closed").
    QCoro::Task<> endForClosedMeeting();
    // The service no longer counts the user as a member.
    QCoro::Task<> endForLostMembership();
    // The user declined the consent: the join is undone with a leave.
    void leaveAfterDeclinedConsent();

    // The page's end: the leave a member still in the room needs, then the media and the renderers
    // released in the background; released() follows.
    void pageEnded();

Q_SIGNALS:
    void released();

private:
    struct MediaDisposal;

    QCoro::Task<> _leaveAsMember();
    QCoro::Task<> _leaveAsHost();
    QCoro::Task<> transferHost();
    QCoro::Task<> dismissRoom();
    QCoro::Task<> _leaveMemberAndGoToMainTab(QString location);
    QCoro::Task<bool> confirm(const std::function<QCoro::Task<bool>()> &dialog);
    bool _takeMeetingEndedNavigationLock();
    void _navigateToMeetingEnded();
    void replaceWithEnded(bool endedForEveryone, bool endedByHost);
    // What every ending does first: the poll stops, the own share ends, the media are released.
    QCoro::Task<> stopSharingAndReleaseMedia();
    // ... and then the leave request, whose failure is ignored.
    QCoro::Task<> releaseMediaAndLeaveRoom();
    QCoro::Task<> _disposeMeetingMedia();
    QCoro::Task<> _disposeMeetingMediaOnce();
    QCoro::Task<> releaseAfterPage();
    void sendLeaveOutlivingPage();
    QCoro::Task<> leaveBeforeWindowCloses();

    MeetingRoomContext &m_context;
    MeetingRoomState &m_room;
    MeetingRoomSwitches &m_switches;
    MeetingRoomRenderers &m_renderers;
    MeetingStageBinding &m_binding;
    bool _endedNavigationTaken = false;
    // A leave request went out (declined consent, member leave): the page's end sends none.
    bool m_leaveSent = false;
    std::shared_ptr<MediaDisposal> _mediaDisposal;
    // The access token of the session the meeting runs in: what the leave at the page's end is sent
    // with when the user signed out meanwhile. Never logged.
    QString m_sessionToken;
    // While the page is open: a close of the window first takes the user out of the room.
    realtime::Registration m_windowClose;
    state::ConsumerScope m_scope;
};

} // namespace velmora::meeting
