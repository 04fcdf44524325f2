/*
 * Decides whether an incoming call invite is offered to the user. Invites arrive from a realtime
 * signal or a tapped notification; each entry point reads its own form of the JSON, rejects what
 * isn't meant for this user, and ends in offer(), the one place that sets a new invite. The set of
 * finished call ids is consulted there, so dismissing a call or suppressing its ring also blocks
 * later copies from either source.
 */
#include "features/im/incoming_call/im_incoming_call.h"

#include "features/im/data/im_event_fields.h"
#include "features/auth/application/auth_profile.h"

namespace velmora::im {
namespace {

// "target_user_id": a number truncated, anything else parsed from its text form (0 when it does not parse).
qint64 targetUserId(const QJsonObject &data)
{
    // The result 0 means "no particular target", and the callers compare the target only when it
    // is above 0. The text " 42 " gives 42, while "abc" gives 0 and so doesn't exclude anyone.
    const QJsonValue value = data.value(QLatin1StringView("target_user_id"));
    if (value.isUndefined() || value.isNull())
        return 0;
    if (value.isDouble())
        return imEventInt(data, QLatin1StringView("target_user_id"));
    bool ok = false;
    const qint64 parsed = imEventTextForm(value).trimmed().toLongLong(&ok);
    return ok ? parsed : 0;
}

// Notification values may be texts, so "17" gives 17. What doesn't parse becomes 0, which the
// caller's checks for ids below 1 reject.
qint64 parsedInt(const QJsonValue &value)
{
    bool ok = false;
    const qint64 parsed = imEventTextForm(value).trimmed().toLongLong(&ok);
    return ok ? parsed : 0;
}

} // namespace

// A finished call or the one already on offer leaves the state untouched. An invite with another
// call id replaces the current offer.
bool ImIncomingCall::offer(const QString &callId, qint64 conversationId, qint64 fromUserId, bool isGroup,
                           bool isVideo, const QString &title)
{
    if (m_finishedCallIds.contains(callId))
        return false;
    if (state() && state()->callId == callId)
        return false; // the same call is not offered twice
    setState(ImIncomingInvite{conversationId, title.trimmed(), callId, isVideo, fromUserId, isGroup});
    return true;
}

bool ImIncomingCall::presentFromRealtimeEnvelope(const QJsonObject &data, qint64 myUserId)
{
    // These typed reads come before the target check, so a malformed field throws even when the
    // invite names another member.
    const qint64 conversationId = imEventInt(data, QLatin1StringView("conversation_id"));
    const QString callId = imEventText(data, QLatin1StringView("call_id"));
    const qint64 fromUserId = imEventInt(data, QLatin1StringView("from_user_id"));
    const qint64 target = targetUserId(data);
    if (target > 0 && target != myUserId)
        return false; // for another member
    const QJsonValue payload = data.value(QLatin1StringView("payload"));
    if (conversationId <= 0 || callId.isEmpty() || myUserId <= 0 || fromUserId <= 0 || fromUserId == myUserId
        || !payload.isObject())
        return false;
    const QJsonObject fields = payload.toObject();
    // Needs the JSON boolean true; a text "true" or the number 1 is refused.
    if (fields.value(QLatin1StringView("sfu")) != QJsonValue(true))
        return false;
    // The signal supplies no title here, so the offer starts with an empty one that patchChatTitle
    // can fill.
    return offer(callId, conversationId, fromUserId, imEventTruthy(fields.value(QLatin1StringView("is_group"))),
                 fields.value(QLatin1StringView("is_video")) == QJsonValue(true), QString());
}

bool ImIncomingCall::presentFromNotificationTap(const QJsonObject &data)
{
    const QJsonValue invite = data.value(QLatin1StringView("call_invite"));
    if (!(invite == QJsonValue(true) || imEventTextForm(invite) == u"true"))
        return false;
    // Stays 0 while no profile is loaded, and the check below then refuses the invite.
    qint64 myUserId = 0;
    const auto profile = ref().read(auth::authProfileProvider);
    if (const auto *user = profile.valueOrNull(); user && *user)
        myUserId = (*user)->id;
    const qint64 target = targetUserId(data);
    if (target > 0 && target != myUserId)
        return false;
    const qint64 conversationId = parsedInt(data.value(QLatin1StringView("conversation_id")));
    const qint64 fromUserId = parsedInt(data.value(QLatin1StringView("from_user_id")));
    const QString callId = imEventTextForm(data.value(QLatin1StringView("call_id"))).trimmed();
    if (conversationId < 1 || callId.isEmpty() || myUserId < 1 || fromUserId < 1 || fromUserId == myUserId)
        return false;
    const QJsonValue video = data.value(QLatin1StringView("is_video"));
    return offer(callId, conversationId, fromUserId, imEventTruthy(data.value(QLatin1StringView("is_group"))),
                 video == QJsonValue(true) || imEventTextForm(video) == u"true", imIncomingPickTitle(data));
}

void ImIncomingCall::patchChatTitle(const QString &title)
{
    const QString trimmed = title.trimmed();
    if (!state() || trimmed.isEmpty() || !state()->chatTitle.trimmed().isEmpty())
        return;
    // Changes a copy and sets it as the new state, so the update goes through setState like any
    // other.
    ImIncomingInvite invite = *state();
    invite.chatTitle = trimmed;
    setState(invite);
}

void ImIncomingCall::dismiss(const QString &callId)
{
    // Recorded before the state changes, so a repeat of the invite arriving in response is already
    // refused. An empty id clears the offer but records nothing.
    if (!callId.isEmpty())
        m_finishedCallIds.insert(callId);
    setState(std::nullopt);
}

void ImIncomingCall::markRingSuppressedOnly(const QString &callId)
{
    if (!callId.isEmpty())
        m_finishedCallIds.insert(callId);
}

bool ImIncomingCall::isCallRingFinished(const QString &callId) const
{
    return !callId.isEmpty() && m_finishedCallIds.contains(callId);
}

QString imIncomingPickTitle(const QJsonObject &data)
{
    // The keys are tried in order: with "conversation_title" blank and "title" set to " Team ",
    // the result is "Team".
    for (const char *key : {"conversation_title", "title", "chat_title"}) {
        const QJsonValue value = data.value(QLatin1StringView(key));
        if (value.isString() && !value.toString().trimmed().isEmpty())
            return value.toString().trimmed();
    }
    return QString();
}

// The header's extern declaration gives this const object external linkage; without it, it would
// be private to this source file.
const state::NotifierProvider<ImIncomingCall> imIncomingCallProvider;

} // namespace velmora::im
