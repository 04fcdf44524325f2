/*
 * Turns meeting details into a route target and pushes it. The two target builders are plain
 * functions without a widget, so an address can be checked without opening a page; the push
 * functions add only the hand-over to the router. Passwords travel in the extra and stay out of
 * the address.
 */
#include "features/meeting/application/meeting_navigation.h"

#include "core/navigation/route_location.h"
#include "screen_kit/push_location.h"

using namespace Qt::StringLiterals;

namespace velmora::meeting {

MeetingRouteTarget meetingPrejoinTarget(MeetingCallMode mode, const QString &code, qint64 roomId,
                                        const QString &title, const std::optional<QString> &hostKnownPassword)
{
    // These three are written even for room id 0 or an empty title; the code alone is optional
    // here.
    navigation::QueryItems query{{u"roomId"_s, QString::number(roomId)},
                                 {u"mode"_s, meetingCallModeName(mode)},
                                 {u"t"_s, title}};
    if (!code.isEmpty())
        query.append({u"code"_s, code});
    MeetingRouteTarget target{navigation::buildLocation(u"/meeting/prejoin"_s, query), {}};
    if (const QString password = hostKnownPassword.value_or(QString()).trimmed(); !password.isEmpty())
        target.extra = MeetingPrejoinExtra{password};
    return target;
}

MeetingRouteTarget meetingInviteLandingTarget(const QString &code, const std::optional<QString> &password,
                                              std::optional<qint64> rid)
{
    // An invite link carries a number and perhaps a rid but no call mode, so the mode is fixed.
    navigation::QueryItems query{{u"code"_s, code.trimmed()}, {u"mode"_s, u"video"_s}};
    // Same rule as in buildMeetingInviteUrl: a rid of 0 or -5 is left out, 7 gives "rid=7".
    if (rid && *rid > 0)
        query.append({u"rid"_s, QString::number(*rid)});
    MeetingRouteTarget target{navigation::buildLocation(u"/meeting/invite"_s, query), {}};
    if (const QString inferred = password.value_or(QString()).trimmed(); !inferred.isEmpty())
        target.extra = MeetingInviteLandingExtra{inferred};
    return target;
}

void pushMeetingPrejoin(QWidget *context, MeetingCallMode mode, const QString &code, qint64 roomId,
                        const QString &title, const std::optional<QString> &hostKnownPassword)
{
    MeetingRouteTarget target = meetingPrejoinTarget(mode, code, roomId, title, hostKnownPassword);
    // Moving the extra leaves the location untouched, as they are separate members of a local
    // target.
    kit::pushLocation(context, target.location, std::move(target.extra));
}

void pushMeetingInviteLanding(QWidget *context, const QString &code, const std::optional<QString> &password,
                              std::optional<qint64> rid)
{
    MeetingRouteTarget target = meetingInviteLandingTarget(code, password, rid);
    kit::pushLocation(context, target.location, std::move(target.extra));
}

} // namespace velmora::meeting
