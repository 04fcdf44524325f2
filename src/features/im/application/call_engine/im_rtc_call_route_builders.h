#pragma once

// The records that open the call page ("/im/rtc-call"), as each way into a call fills them. Every caller
// fetched the session for the same conversation and call id just before and opens the page only when
// the session is valid.

#include "core/navigation/route_args/im_route_args.h"
#include "features/im/incoming_call/im_incoming_invite.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace velmora::im {

// "rtc_" followed by the current epoch time in microseconds (async::timeSource()).
QString imNewRtcCallId();

// Placing a call from a chat: one-to-one without invited members, a group call with the members picked.
ImRtcCallRouteArgs imRtcOneToOneCallerRouteArgs(qint64 conversationId, const QString &title, const QString &avatarUrl,
                                               bool isVideo, const QString &callId, const webrtc::ImSfuSession &session);
ImRtcCallRouteArgs imRtcGroupCallerRouteArgs(qint64 conversationId, const QString &title, const QString &avatarUrl,
                                            const QList<qint64> &invitedUserIds, bool isVideo, const QString &callId,
                                            const webrtc::ImSfuSession &session);

// Taking an offered call: the invite's chat title trimmed ("通话" when blank) and group flag.
ImRtcCallRouteArgs imRtcCalleeRouteArgs(const ImIncomingInvite &invite, const webrtc::ImSfuSession &session);

// Joining a group call from its card in the chat: `payload` is the card's content, already read
// (imTryParseGroupCallPayload); its call id trimmed, "is_video" only when the boolean true; the invited
// members are "invited_user_ids" (numbers of at least 1, without repeats, in order), then
// "initiator_user_id" when it is at least 1 and not yet there, none for an empty list.
ImRtcCallRouteArgs imRtcGroupJoinRouteArgs(qint64 conversationId, const QString &title, const QString &avatarUrl,
                                          const QJsonObject &payload, const webrtc::ImSfuSession &session);


} // namespace velmora::im
