#pragma once

// Opening the pre-join and invite landing screens: each builds its address (query parameters in a fixed
// order) and its small extra, and pushes them over the current page.

#include "core/navigation/route_args/meeting_route_args.h"

#include <QString>

#include <any>
#include <optional>

class QWidget;

namespace velmora::meeting {

// A location with the extra handed along with it (empty when the route gets none).
struct MeetingRouteTarget
{
    QString location;
    std::any extra;
};

// "/meeting/prejoin?roomId=..&mode=..&t=..", then "&code=.." only for a non-empty code (as given, not
// trimmed); a MeetingPrejoinExtra only when the trimmed host-known password is not empty.
MeetingRouteTarget meetingPrejoinTarget(MeetingCallMode mode, const QString &code, qint64 roomId,
                                        const QString &title, const std::optional<QString> &hostKnownPassword);
// "/meeting/invite?code=<trimmed>&mode=video", then "&rid=.." only for a rid above 0; a
// MeetingInviteLandingExtra only when the trimmed password is not empty.
MeetingRouteTarget meetingInviteLandingTarget(const QString &code, const std::optional<QString> &password,
                                              std::optional<qint64> rid);

// Push the targets above on the router of `context`'s page (nothing without one).
void pushMeetingPrejoin(QWidget *context, MeetingCallMode mode, const QString &code, qint64 roomId,
                        const QString &title, const std::optional<QString> &hostKnownPassword = std::nullopt);
void pushMeetingInviteLanding(QWidget *context, const QString &code, const std::optional<QString> &password,
                              std::optional<qint64> rid);

} // namespace velmora::meeting
