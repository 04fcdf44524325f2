#pragma once

// What the meeting hub makes of a typed number and of the clipboard.

#include "features/meeting/application/meeting_invite_link.h"

#include <QString>

#include <optional>

namespace velmora::meeting {

// Exactly nine decimal digits (no sign, no blanks).
bool isNineDigitMeetingNumber(const QString &text);

// The clipboard join's decision, in this order: an empty (trimmed) text; an invite link anywhere in it,
// with the password written in the same text; the whole text a nine-digit number; anything else.
struct MeetingClipboardJoin
{
    enum class Kind { empty, inviteLink, number, unsupported };
    Kind kind = Kind::empty;
    std::optional<MeetingInviteExtract> link; // inviteLink
    std::optional<QString> password;          // inviteLink, when one is written beside it
    QString number;                           // number
};
MeetingClipboardJoin meetingClipboardJoin(const QString &clipboardText);

} // namespace velmora::meeting
