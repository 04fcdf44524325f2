#pragma once

#include "features/meeting/application/meeting_invite_text.h"
#include "features/meeting/data/meeting_room.h"
#include "features/meeting/in_call/meeting_live_sheet.h"

#include "core/navigation/route_args/meeting_route_args.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <optional>

namespace velmora::design {
class BusyButton;
}
namespace velmora::state {
class ProviderContainer;
}

namespace velmora::meeting {

class MeetingInviteConfigController;

// What the live invite sheet shows and may do.
struct MeetingInviteSheetArgs
{
    std::optional<MeetingInviteClipboardPolicy> roomPolicy; // none while the room is not loaded
    std::optional<QString> hostPassword;                    // the host's own, never a guest's
    QString meetingNumber;                                  // the room id in decimal when the page has none
    qint64 roomId = 0;
    bool canAddInvitees = false; // the host of an invite-only room
    QString title;
};

// The sheet's values for a meeting page: the policy once the room is loaded, the page's password only for
// the host, the room id in place of a missing meeting number, invitees only for the host of an
// invite-only room.
MeetingInviteSheetArgs meetingInviteSheetArgs(const std::optional<MeetingRoom> &room, bool viewerIsHost,
                                              const MeetingInCallRouteArgs &page);

// The invitation while the meeting runs: its text to select or copy, the hand-over to the share-to-IM
// sheet and, for the host of an invite-only room, the invitee picker whose picks are added to the room's
// invite list.
class MeetingInviteSheetLive : public MeetingLiveSheetBox
{
    Q_OBJECT
public:
    MeetingInviteSheetLive(state::ProviderContainer &container, MeetingInviteSheetArgs args, QWidget *parent = nullptr);

    QString invitationText() const;
    MeetingInviteConfigController *inviteController() const;
    bool submitting() const { return m_submitting; }

Q_SIGNALS:
    // "分享到 IM" / "Share to IM": the sheet closes first, then the IM sheet opens.
    void shareToImRequested();

private:
    QCoro::Task<> _submitAppend();
    state::ProviderContainer &m_container;
    const MeetingInviteSheetArgs m_args;
    QPointer<MeetingInviteConfigController> m_controller;
    design::BusyButton *m_submit = nullptr;
    bool m_submitting = false;
};

// Opens the invite sheet above `context`; completes when it has closed (and, after "Share to IM", when
// the share-to-IM sheet has closed too).
QCoro::Task<> showMeetingInviteSheetLive(QWidget *context, state::ProviderContainer &container,
                                         MeetingInviteSheetArgs args);

} // namespace velmora::meeting
