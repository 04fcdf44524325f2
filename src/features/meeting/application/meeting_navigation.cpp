#include "features/meeting/application/meeting_navigation.h"

#include "core/async/fire_and_forget.h"
#include "core/navigation/app_router.h"
#include "core/navigation/navigator_view.h"
#include "core/navigation/route_location.h"

using namespace Qt::StringLiterals;

namespace velmora::meeting {
namespace {

void pushTarget(QWidget *context, MeetingRouteTarget target)
{
    if (navigation::AppRouter *router = navigation::NavigatorView::routerOf(context))
        async::fireAndForget(router->push(target.location, std::move(target.extra)), "meeting_lobby");
}

} // namespace

MeetingRouteTarget meetingPrejoinTarget(MeetingCallMode mode, const QString &code, qint64 roomId,
                                        const QString &title, const std::optional<QString> &hostKnownPassword)
{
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
    navigation::QueryItems query{{u"code"_s, code.trimmed()}, {u"mode"_s, u"video"_s}};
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
    pushTarget(context, meetingPrejoinTarget(mode, code, roomId, title, hostKnownPassword));
}

void pushMeetingInviteLanding(QWidget *context, const QString &code, const std::optional<QString> &password,
                              std::optional<qint64> rid)
{
    pushTarget(context, meetingInviteLandingTarget(code, password, rid));
}

} // namespace velmora::meeting
