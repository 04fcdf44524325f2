/*
 * Fills the call page's arguments for each way into a call. The public builders settle what
 * differs (caller or callee, group flag, title, invited members) and pass it to one shared
 * function that sets the fields. Only joining from a card reads loose JSON, so ids are checked and
 * repeats removed before they reach the arguments.
 */
#include "features/im/application/call_engine/im_rtc_call_route_builders.h"

#include "core/async/time_source.h"

#include <QJsonArray>

#include <cmath>

namespace velmora::im {
namespace {

// Accepts JSON numbers only; a string such as "8" gives none. The fraction is cut before the range
// check, so 7.9 becomes 7 and 0.9 becomes 0, which is refused.
std::optional<qint64> userId(const QJsonValue &value)
{
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return std::nullopt;
    const double whole = std::trunc(value.toDouble());
    // The upper limit lies below 2^53, where a double still holds every whole number exactly, so
    // the conversion to qint64 neither overflows nor changes the id.
    if (whole < 1 || whole > 9.0e15)
        return std::nullopt;
    return qint64(whole);
}

ImRtcCallRouteArgs routeArgs(qint64 conversationId, const QString &title, const QString &avatarUrl, bool isGroup,
                             std::optional<QList<qint64>> invitedUserIds, bool isVideo, bool isCaller,
                             const QString &callId, const webrtc::ImSfuSession &session)
{
    ImRtcCallRouteArgs args;
    args.conversationId = conversationId;
    args.title = title;
    args.avatarUrl = avatarUrl;
    args.isGroup = isGroup;
    args.invitedUserIds = std::move(invitedUserIds);
    args.isVideo = isVideo;
    args.isCaller = isCaller;
    args.callId = callId;
    args.sfuSession = session;
    return args;
}

// Entries that are not valid ids are skipped without failing the rest. For invited ids 5, 7.2, 5
// and "8" with initiator 3, the result is 5, 7, 3. A missing or mistyped array reads as empty,
// which can still leave the initiator alone in the list.
std::optional<QList<qint64>> groupCallMembers(const QJsonObject &payload)
{
    QList<qint64> ids;
    for (const QJsonValue &entry : payload.value(QLatin1StringView("invited_user_ids")).toArray()) {
        if (const auto id = userId(entry); id && !ids.contains(*id))
            ids.append(*id);
    }
    if (const auto initiator = userId(payload.value(QLatin1StringView("initiator_user_id")));
        initiator && !ids.contains(*initiator))
        ids.append(*initiator);
    // No usable id is reported as an absent list, not an empty one.
    if (ids.isEmpty())
        return std::nullopt;
    return ids;
}

} // namespace

QString imNewRtcCallId()
{
    return QStringLiteral("rtc_%1").arg(async::timeSource().wallUs());
}

ImRtcCallRouteArgs imRtcOneToOneCallerRouteArgs(qint64 conversationId, const QString &title, const QString &avatarUrl,
                                               bool isVideo, const QString &callId, const webrtc::ImSfuSession &session)
{
    return routeArgs(conversationId, title, avatarUrl, false, std::nullopt, isVideo, true, callId, session);
}

ImRtcCallRouteArgs imRtcGroupCallerRouteArgs(qint64 conversationId, const QString &title, const QString &avatarUrl,
                                            const QList<qint64> &invitedUserIds, bool isVideo, const QString &callId,
                                            const webrtc::ImSfuSession &session)
{
    return routeArgs(conversationId, title, avatarUrl, true, invitedUserIds, isVideo, true, callId, session);
}

ImRtcCallRouteArgs imRtcCalleeRouteArgs(const ImIncomingInvite &invite, const webrtc::ImSfuSession &session)
{
    const QString title = invite.chatTitle.trimmed();
    // The invited members stay unset even for a group invite, and the avatar is left empty.
    return routeArgs(invite.conversationId, title.isEmpty() ? QStringLiteral("通话") : title, QString(), invite.isGroup,
                     std::nullopt, invite.isVideo, false, invite.callId, session);
}

ImRtcCallRouteArgs imRtcGroupJoinRouteArgs(qint64 conversationId, const QString &title, const QString &avatarUrl,
                                          const QJsonObject &payload, const webrtc::ImSfuSession &session)
{
    // Comparing with a JSON true keeps the number 1 or the string "true" from turning the call
    // into a video call.
    const bool isVideo = payload.value(QLatin1StringView("is_video")) == QJsonValue(true);
    const QString callId = payload.value(QLatin1StringView("call_id")).toString().trimmed();
    return routeArgs(conversationId, title, avatarUrl, true, groupCallMembers(payload), isVideo, false,
                     callId, session);
}


} // namespace velmora::im
