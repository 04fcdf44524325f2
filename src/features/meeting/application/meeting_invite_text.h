#pragma once

// The invitation text that users copy or send into a chat: topic, join policy, meeting number, link
// and the host's password, one per line.

#include "l10n/app_localizations.h"

#include <QString>

#include <optional>

namespace velmora::meeting {

struct MeetingRoom;

// How the invitation describes who may join.
struct MeetingInviteClipboardPolicy
{
    bool inviteOnly = false;
    bool hasPassword = false;

    static MeetingInviteClipboardPolicy fromRoom(const MeetingRoom &room);

    friend bool operator==(const MeetingInviteClipboardPolicy &, const MeetingInviteClipboardPolicy &) = default;
};

// Up to five lines joined by "\n" (none after the last), each in the language of `localizations`:
// "主题："/"Topic: " when the trimmed topic is not empty; the join policy line when a policy is given;
// "会议号："/"Meeting ID: "; "链接："/"Link: " with `linkOverride` trimmed when it is not blank, else the
// invite link of the number and `serverRoomId`; "会议密码："/"Password: " when the trimmed host password
// is not empty. The password line reads back through meetingInviteTryExtractPasswordFromText.
QString meetingInviteClipboardPlainText(const std::optional<QString> &hostPassword,
                                        const l10n::AppLocalizations &localizations, const QString &code,
                                        const std::optional<MeetingInviteClipboardPolicy> &policy,
                                        const QString &topic, const std::optional<QString> &linkOverride = std::nullopt,
                                        std::optional<qint64> serverRoomId = std::nullopt);

} // namespace velmora::meeting
