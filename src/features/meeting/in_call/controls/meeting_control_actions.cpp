/*
 * Builds the callbacks behind the control bar's buttons. They hold guarded pointers and read the
 * controller's state when they run, so a tap sees the room as it is then, not as it was when the
 * actions were built. Mic, video, speaker and leave go straight to the controller, while members,
 * invite and more gather arguments from it and start a sheet without waiting for it to finish.
 */
#include "features/meeting/in_call/controls/meeting_control_actions.h"

#include "features/meeting/application/room/meeting_room_controller.h"
#include "features/meeting/in_call/invite/meeting_invite_sheet_live.h"
#include "features/meeting/in_call/members/meeting_members_sheet.h"
#include "features/meeting/in_call/more/meeting_more_sheet.h"
#include "features/meeting/screens/meeting_signed_in_user.h"

#include "core/async/fire_and_forget.h"

#include <QPointer>
#include <QWidget>

namespace velmora::meeting {

MeetingControlActions meetingControlActions(QWidget *page, state::ProviderContainer &container,
                                            MeetingRoomController &controller, MeetingControlActionHooks hooks)
{
    const QPointer<QWidget> view(page);
    const QPointer<MeetingRoomController> room(&controller);
    // A plain pointer, unlike the two above: the container has to outlive the returned actions.
    state::ProviderContainer *providers = &container;
    // Runs `action` with the controller while both it and the page are there.
    const auto withController = [view, room](auto action) {
        return [view, room, action] {
            if (view && room)
                action(*room);
        };
    };

    MeetingControlActions actions;
    actions.mic = withController([](MeetingRoomController &c) { c.toggleMic(); });
    actions.video = withController([](MeetingRoomController &c) { c.toggleCam(); });
    actions.speaker = withController([](MeetingRoomController &c) { c.toggleSpeaker(); });
    // Needs no controller, so only the page and the hook are checked; calling an empty
    // std::function would throw.
    actions.share = [view, open = hooks.openShareOptions] {
        if (view && open)
            open();
    };
    actions.members = withController([view, providers](MeetingRoomController &c) {
        const MeetingMembersSheetArgs args{.roomId = c.routeArgs().roomId,
                                           .viewerUserId = meetingSignedInUserId(*providers),
                                           .viewerIsHost = c.isHost()};
        async::fireAndForget(showMeetingMembersSheetLive(view, *providers, args), "meeting_in_call");
    });
    actions.invite = withController([view, providers](MeetingRoomController &c) {
        const MeetingInviteSheetArgs args = meetingInviteSheetArgs(c.room(), c.isHost(), c.routeArgs());
        async::fireAndForget(showMeetingInviteSheetLive(view, *providers, args), "meeting_in_call");
    });
    actions.more = withController([view, providers, hooks](MeetingRoomController &c) {
        const std::optional<MeetingRoom> &room = c.room();
        // While the controller has no room yet, recordingActive is false.
        MeetingMoreSheetArgs args{.roomId = c.routeArgs().roomId,
                                  .viewerIsHost = c.isHost(),
                                  .viewerIsCreator = c.isCreatorOrHost(),
                                  .recordingActive = room && room->recordingActive};
        // In an audio meeting, or without a hook, onLayout stays empty, which leaves the entry out
        // of the sheet.
        if (c.callModeEffective() == MeetingCallMode::video && hooks.cycleLayout) {
            // Runs from the sheet some time after this tap, so the page is checked once more.
            args.onLayout = [view, cycle = hooks.cycleLayout] {
                if (view)
                    cycle();
            };
        }
        args.onOpenChat = [view, open = hooks.openChat] {
            if (view && open)
                open();
        };
        async::fireAndForget(showMeetingMoreLiveSheet(view, *providers, std::move(args)), "meeting_in_call");
    });
    actions.leave = withController([](MeetingRoomController &c) { c.leave(); });
    return actions;
}

} // namespace velmora::meeting
