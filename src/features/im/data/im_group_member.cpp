#include "features/im/data/im_group_member.h"

#include "core/async/time_source.h"
#include "core/json/json_reader.h"

#include <cmath>

namespace velmora::im {
namespace {

constexpr double kEpochMillisecondsAbove = 1'000'000'000'000.0;
constexpr double kEpochSecondsAbove = 1'000'000'000.0;

// A mute end time that is not a number, or not a plausible epoch time, never mutes.
bool muteEndIsAhead(const QJsonValue &end)
{
    if (!end.isDouble() || !std::isfinite(end.toDouble()))
        return false;
    // Compared as doubles: exact for every time in range, and a value past the 64-bit range is simply
    // far ahead instead of a failure.
    const double v = std::trunc(end.toDouble());
    const qint64 nowMs = async::timeSource().wallMs();
    if (v > kEpochMillisecondsAbove)
        return v > static_cast<double>(nowMs);
    if (v > kEpochSecondsAbove)
        return v > static_cast<double>(nowMs / 1000);
    return false;
}

bool isLeaveMark(const QJsonValue &leftAt)
{
    if (leftAt.isString()) {
        const QString text = leftAt.toString().trimmed();
        return !text.isEmpty() && text != QLatin1StringView("null");
    }
    return leftAt.isDouble() && leftAt.toDouble() > 0;
}

bool isLeftStatus(const QString &status)
{
    const QString s = status.trimmed().toLower();
    return s == QLatin1StringView("left") || s == QLatin1StringView("removed") || s == QLatin1StringView("inactive")
           || s == QLatin1StringView("quit");
}

} // namespace

QString imCanonicalGroupRole(const QString &role)
{
    const QString canonical = role.trimmed().toLower();
    if (canonical == QLatin1StringView("owner") || canonical == QLatin1StringView("admin"))
        return canonical;
    return QStringLiteral("member");
}

ImGroupMember ImGroupMember::fromJson(const QJsonObject &object)
{
    const json::ObjectReader r(object);
    ImGroupMember member;
    member.userId = r.int64({"user_id", "id"});
    member.displayName = r.text({"display_name", "full_name", "name"});
    member.loginId = r.text("login_id");
    member.publicUserNo = r.int64("public_user_no");
    member.role = imCanonicalGroupRole(r.text("role"));
    member.muted = r.flag("muted") || r.flag("is_muted") || muteEndIsAhead(r.value({"mute_until", "muted_until"}));
    // The status is checked whatever the other marks say, so that its type fails the read every time.
    const QString status = r.text("status");
    const QJsonValue membershipActive = r.value("membership_active");
    const QJsonValue inGroup = r.value("in_group");
    member.membershipActive = !(membershipActive.isBool() && !membershipActive.toBool())
                              && !(inGroup.isBool() && !inGroup.toBool())
                              && !isLeaveMark(r.value({"left_at", "leaved_at", "leave_at"}))
                              && !isLeftStatus(status);
    return member;
}

QString ImGroupMember::groupMemberSubtitleLine() const
{
    if (publicUserNo >= 1)
        return QStringLiteral("ID ") + QString::number(publicUserNo);
    return loginId.trimmed();
}

} // namespace velmora::im
