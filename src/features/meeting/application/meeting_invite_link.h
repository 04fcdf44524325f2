#pragma once

// Meeting invite links: "https://" + the build's meeting invite host + "/j/" + the meeting number, with
// "?rid=" + the room id when it is known; and finding such a link, and a password written beside it,
// in free text (a chat message, the clipboard).

#include <QString>

#include <optional>

namespace velmora::meeting {

// A link found in a text.
struct MeetingInviteExtract
{
    QString code;              // exactly nine decimal digits: the meeting number
    std::optional<qint64> rid; // the room id of the link's "rid" query value when it is above 0

    friend bool operator==(const MeetingInviteExtract &, const MeetingInviteExtract &) = default;
};

// "https://<host>/j/<trimmed number>", plus "?rid=<roomId>" only for a room id above 0. The number is
// encoded as a path segment.
QString buildMeetingInviteUrl(const QString &code, std::optional<qint64> roomId = std::nullopt);

// The first invite link in `text`: a link on the meeting invite host wins over a link on any other host
// even when it stands later. On the own host nine digits must end at a word boundary; the any-host form
// takes the first nine. The rid is read from the link up to the first white space or "#"; a missing,
// non-positive or non-numeric rid gives the code alone. None for a text without a link.
std::optional<MeetingInviteExtract> meetingInviteTryExtractFirst(const QString &text);

// The meeting password written in `text`: "会议密码" followed by ":" or "：" (case-sensitive), else
// "Password:" in any case, each with blanks around the colon and then 4 to 12 digits ending at a word
// boundary. None when neither is found.
std::optional<QString> meetingInviteTryExtractPasswordFromText(const QString &text);

} // namespace velmora::meeting
