/*
 * Builds the invitation as a list of lines in the app's language, trimming the texts first so that
 * a blank one counts as missing. The policy line and the password line come from separate
 * arguments and do not check each other.
 */
#include "features/meeting/application/meeting_invite_text.h"

#include "features/meeting/application/meeting_invite_link.h"
#include "features/meeting/data/meeting_room.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace velmora::meeting {

// Copies both flags unranked, so an invite-only room with a password keeps both true; the text
// builder decides which one is worded.
MeetingInviteClipboardPolicy MeetingInviteClipboardPolicy::fromRoom(const MeetingRoom &room)
{
    return {.inviteOnly = room.isInviteOnly(), .hasPassword = room.hasPassword};
}

QString meetingInviteClipboardPlainText(const std::optional<QString> &hostPassword,
                                        const l10n::AppLocalizations &localizations, const QString &code,
                                        const std::optional<MeetingInviteClipboardPolicy> &policy,
                                        const QString &topic, const std::optional<QString> &linkOverride,
                                        std::optional<qint64> serverRoomId)
{
    const bool zh = l10n::isChinese(localizations);
    const auto pick = [zh](const QString &chinese, const QString &english) { return zh ? chinese : english; };
    const QString number = code.trimmed();
    const QString subject = topic.trimmed();
    const QString password = hostPassword.value_or(QString()).trimmed();
    const QString givenLink = linkOverride.value_or(QString()).trimmed();
    // The room id needs no check here, since buildMeetingInviteUrl leaves out one that is absent
    // or not above 0; an override is used without it.
    const QString link = givenLink.isEmpty() ? buildMeetingInviteUrl(number, serverRoomId) : givenLink;

    QStringList lines;
    if (!subject.isEmpty())
        lines.append(pick(u"主题："_s, u"Topic: "_s) + subject);
    if (policy) {
        // Invite-only is tested first: with both flags true the text names the invite list and not
        // the password.
        if (policy->inviteOnly)
            lines.append(pick(u"入会方式：仅限主持人邀请名单内的用户。"_s,
                              u"Join policy: invite-only (must be on the host invite list)."_s));
        else if (policy->hasPassword)
            lines.append(pick(u"入会方式：公开会议，需输入会议密码。"_s,
                              u"Join policy: open meeting, meeting password required."_s));
        else
            lines.append(pick(u"入会方式：公开会议，无需会议密码。"_s, u"Join policy: open meeting, no meeting password."_s));
    }
    lines.append(pick(u"会议号："_s, u"Meeting ID: "_s) + number);
    lines.append(pick(u"链接："_s, u"Link: "_s) + link);
    // Depends on the given password alone: hasPassword without a host password gives "meeting
    // password required" and no password line.
    if (!password.isEmpty())
        lines.append(pick(u"会议密码："_s, u"Password: "_s) + password);
    return lines.join(u'\n');
}

} // namespace velmora::meeting
