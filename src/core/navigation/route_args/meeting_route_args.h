#pragma once

// The meeting screens' hand-off records and the inputs that the meeting routes give their pages.

#include <QString>

#include <optional>

namespace velmora::meeting {

enum class MeetingCallMode { video, audio };

// "video" or "audio": the form that query parameters and log lines carry.
QString meetingCallModeName(MeetingCallMode mode);
// "MeetingCallMode.video" or "MeetingCallMode.audio".
QString meetingCallModeText(MeetingCallMode mode);

// Extra of "/meeting/prejoin": the password that the opening user knows because they created the room.
struct MeetingPrejoinExtra
{
    QString hostKnownPassword;
};

// Extra of "/meeting/invite": a meeting password found in the text that held the invite link.
struct MeetingInviteLandingExtra
{
    QString inferredPassword;
};

// Extra of "/meeting/ended".
struct MeetingEndedRouteArgs
{
    qint64 durationSeconds = 0;
    qint64 roomId = 0;
    QString roomCode;
    QString title;
    bool endedForEveryone = false;
    bool endedByHost = false;

    // Used when the route carries no record: duration 0, room 0, meeting number "-", no title.
    static MeetingEndedRouteArgs defaultRecord();

    friend bool operator==(const MeetingEndedRouteArgs &, const MeetingEndedRouteArgs &) = default;
};

// Extra of "/meeting/room/:roomId", the record that opens the in-meeting page.
struct MeetingInCallRouteArgs
{
    qint64 roomId = 0;
    QString roomCode; // the meeting number as shown to users
    QString title;
    MeetingCallMode linkPreferredMode = MeetingCallMode::video;
    bool startMic = false;
    bool startCam = false;
    std::optional<QString> hostPassword;
    qint64 joinedAtMs = 0; // 0 when the page was opened from its address alone
    // The password the user joined with (none: she needed none), for joining again after the service let her
    // go while her connection was away. Never part of an address.
    std::optional<QString> joinPassword;

    // "meeting_in_call_<roomId>_<joinedAtMs>": a later join of the same room gets a fresh page.
    QString pageKey() const;

    friend bool operator==(const MeetingInCallRouteArgs &, const MeetingInCallRouteArgs &) = default;
};

// Inputs of the pre-join page, read from "/meeting/prejoin".
struct MeetingPrejoinRouteArgs
{
    qint64 roomId = 0;                         // query roomId; 0 when absent or not a number
    std::optional<QString> code;               // query code, untrimmed
    MeetingCallMode mode = MeetingCallMode::video; // audio only for the exact value "audio"
    std::optional<QString> title;              // query t
    std::optional<QString> hostKnownPassword;  // from a MeetingPrejoinExtra
};

// Inputs of the invite landing page, read from "/meeting/invite".
struct MeetingInviteLandingRouteArgs
{
    QString code;                  // query code, trimmed; "" when absent
    std::optional<qint64> roomId;  // query rid when a number of at least 1
    QString modeText;              // query mode, trimmed; "video" when absent or empty
    std::optional<QString> inferredPassword; // from a MeetingInviteLandingExtra
};

} // namespace velmora::meeting
