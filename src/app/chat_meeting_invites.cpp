/*
 * Fills the chat's invite hook with two callbacks that scan the message text, the second opening
 * the meeting landing for the first link found.
 */
#include "app/chat_meeting_invites.h"

#include "features/meeting/application/meeting_invite_link.h"
#include "features/meeting/application/meeting_navigation.h"

namespace velmora::app {

im::ImMeetingInviteHook chatMeetingInvites()
{
    im::ImMeetingInviteHook hook;
    hook.holdsInvite = [](const QString &text) { return meeting::meetingInviteTryExtractFirst(text).has_value(); };
    hook.openInvite = [](QWidget *context, const QString &text) {
        // The text is searched again here because holdsInvite passes on nothing but a yes or no.
        const std::optional<meeting::MeetingInviteExtract> invite = meeting::meetingInviteTryExtractFirst(text);
        if (invite)
            meeting::pushMeetingInviteLanding(context, invite->code,
                                              meeting::meetingInviteTryExtractPasswordFromText(text), invite->rid);
    };
    return hook;
}

} // namespace velmora::app
