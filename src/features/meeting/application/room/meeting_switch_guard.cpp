/*
 * Decides whether the user may flip a media switch and words the refusal if not.
 * meetingMediaSwitchRefusal looks at the host's mute in the user's row first, then asks
 * meetingGuestMayUnmuteOrOpenCam about the mic queue.
 */
#include "features/meeting/application/room/meeting_switch_guard.h"

#include "l10n/active_localization.h"

using namespace Qt::StringLiterals;

namespace velmora::meeting {

bool meetingGuestMayUnmuteOrOpenCam(const std::optional<MeetingRoom> &room, qint64 userId)
{
    // With the queue on, host 3 and floor holder 5, users 3 and 5 pass and user 7 does not.
    return !room || !room->micQueueEnabled || userId < 1 || userId == room->hostUserId
           || userId == room->floorUserId;
}

std::optional<QString> meetingMediaSwitchRefusal(MeetingMediaSwitch which, bool turningOn,
                                                 const std::optional<MeetingRoom> &room,
                                                 const QList<MeetingMemberRow> &memberRows, qint64 me)
{
    if (!turningOn)
        return std::nullopt;
    const bool microphone = which == MeetingMediaSwitch::microphone;
    for (const MeetingMemberRow &row : memberRows) {
        if (row.userId != me)
            continue;
        // Comes before the queue check, so even the floor holder is refused while muted by the
        // host. Without a row for `me`, only the queue decides.
        if (microphone ? row.micMutedByHost : row.camMutedByHost)
            return microphone ? l10n::pick(u"主持人静音"_s, u"Muted by host"_s)
                              : l10n::pick(u"主持人已关闭摄像头"_s, u"Camera stopped by host"_s);
        break;
    }
    if (!meetingGuestMayUnmuteOrOpenCam(room, me))
        return microphone
                   ? l10n::pick(u"已开启麦序，仅当前持麦成员可以开麦。请在「成员」里抱麦排队，或等待主持切到你。"_s,
                                u"Mic queue is on. Only the member on the floor can unmute. Join the queue in Members, or wait for the host to hand you the floor."_s)
                   : l10n::pick(u"已开启麦序，仅当前持麦成员可以开摄像头。"_s,
                                u"Mic queue is on. Only the member on the floor can turn the camera on."_s);
    return std::nullopt;
}

} // namespace velmora::meeting
