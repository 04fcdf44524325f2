/*
 * Sorts a text into a join by invite link, a join by number or nothing usable, trimming it first
 * and taking the first case that fits.
 */
#include "features/meeting/lobby/meeting_hub_rules.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace velmora::meeting {

bool isNineDigitMeetingNumber(const QString &text)
{
    static const QRegularExpression nineDigits(u"^[0-9]{9}$"_s);
    return nineDigits.match(text).hasMatch();
}

MeetingClipboardJoin meetingClipboardJoin(const QString &clipboardText)
{
    const QString text = clipboardText.trimmed();
    MeetingClipboardJoin join;
    if (text.isEmpty())
        return join;
    // Tried before the number, which must be the whole text: when no link is found, "Join
    // 123456789" ends as unsupported, while " 123456789 " is trimmed and accepted.
    if (auto link = meetingInviteTryExtractFirst(text)) {
        join.kind = MeetingClipboardJoin::Kind::inviteLink;
        join.link = std::move(link);
        join.password = meetingInviteTryExtractPasswordFromText(text);
        return join;
    }
    if (isNineDigitMeetingNumber(text)) {
        join.kind = MeetingClipboardJoin::Kind::number;
        join.number = text;
        return join;
    }
    join.kind = MeetingClipboardJoin::Kind::unsupported;
    return join;
}

} // namespace velmora::meeting
