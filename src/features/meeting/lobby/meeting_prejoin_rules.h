#pragma once

// The pre-join page's rules that need no screen: what it shows as the meeting number and topic, when a
// refused room read may be retried by looking the meeting number up, what a failed room read or join
// says, and the record its join opens the in-meeting page with.

#include "core/navigation/route_args/meeting_route_args.h"
#include "features/meeting/data/meeting_room.h"
#include "l10n/app_localizations.h"

#include <QString>

#include <exception>
#include <optional>

namespace velmora::meeting {

// The loaded room's code when not empty, else the page's meeting number when not empty, else the room id.
QString meetingPrejoinDisplayCode(const std::optional<MeetingRoom> &room, const std::optional<QString> &code,
                                  qint64 roomId);

// The page's title when not empty; else the loaded room's topic (also an empty one); else "Velmora 会议" /
// "Velmora room".
QString meetingPrejoinTopic(const std::optional<QString> &title, const std::optional<MeetingRoom> &room,
                            const l10n::AppLocalizations &localizations);

// A trimmed meeting number that may be looked up after the room read was refused: not empty, and 4 to 16
// characters long or beginning "u:" or "host:" in any case.
bool meetingPrejoinLooksLikeMeetingCode(const QString &trimmedCode);

// What the page shows when its room read failed with `failure` and no lookup by number took over: a
// request refused with 403 while the page has no meeting number (`trimmedCode` empty): "你尚未加入该会议。…" /
// "You are not in this meeting yet. …"; any other failed request: the service's message (the body's
// "message" as text, trimmed), else the request's own message, else kit::shownFailureText; any other
// failure: kit::shownFailureText.
QString meetingPrejoinLoadFailureText(const l10n::AppLocalizations &localizations, std::exception_ptr failure,
                                      const QString &trimmedCode);

// What the page shows when looking its meeting number up after a 403 failed: the service's message of a
// failed request, else "无法加载会议信息" / "Could not load meeting details".
QString meetingPrejoinLookupFailureText(const l10n::AppLocalizations &localizations, std::exception_ptr failure);

// What a failed join says: a failed request the service's message, else the request's own message, else
// "加入失败" (in both languages), and "你不在受邀名单中，无法加入该会议" / "You are not on the invite list for
// this meeting" in place of a text that contains "not invited" (any letter case); any other failure
// kit::shownFailureText.
QString meetingPrejoinJoinFailureText(const l10n::AppLocalizations &localizations, std::exception_ptr failure);

// What the user chose on the page when pressing join.
struct MeetingPrejoinChoice
{
    MeetingCallMode mode = MeetingCallMode::video;
    bool microphoneOn = false;
    bool cameraOn = false;
    QString typedPassword;                    // the password field as typed
    std::optional<QString> hostKnownPassword; // the password the opener knows
};

// The record that opens the in-meeting page once `joined` was read after the join of `roomId`:
// the joined room's code or else `displayCode`, the page's `topic`, the chosen mode and switches (no
// camera in voice mode), for the host alone (`myUserId` at least 1 and the joined room's host), the
// trimmed typed password or else the trimmed host-known one, and for anyone the trimmed typed password she
// joined with.
MeetingInCallRouteArgs meetingPrejoinInCallArgs(qint64 roomId, const MeetingRoom &joined, const QString &displayCode,
                                                const QString &topic, const MeetingPrejoinChoice &choice,
                                                qint64 myUserId, qint64 joinedAtMs);

} // namespace velmora::meeting
