#pragma once

// What the IM routes hand to their pages. The call record is built by the chat screen and the
// incoming-call panel; the others are read from the location by the router.

#include "core/webrtc/im_sfu_session.h"

#include <QList>
#include <QString>

#include <optional>

namespace velmora::im {

// The extra of "/im/rtc-call".
struct ImRtcCallRouteArgs
{
    qint64 conversationId = 0;
    QString title;     // peer or group name
    QString avatarUrl; // "" when none
    bool isGroup = false;
    std::optional<QList<qint64>> invitedUserIds; // group calls placed by this side; none otherwise
    bool isVideo = false;
    bool isCaller = false;
    QString callId; // "rtc_" + epoch microseconds when this side makes it
    webrtc::ImSfuSession sfuSession;
};

// "/im/rtc-call" reached without a record whose SFU session is valid: the route shows
// kImRtcCallInvalidParametersText instead of the call screen.
struct ImRtcCallInvalidRouteArgs
{
};
inline constexpr char16_t kImRtcCallInvalidParametersText[] = u"通话参数无效（需有效 SFU 会话）";

// "/im/add-friend": query login_id, "" when absent.
struct ImFriendAddLandingRouteArgs
{
    QString loginId;
};

// "/im/friend/:userId": 0 when the segment is not a number.
struct ImFriendDetailRouteArgs
{
    qint64 userId = 0;
};

// "/im/join-group": query conversation_id and inviter_user_id, 0 when absent or not numbers.
struct ImGroupJoinRouteArgs
{
    qint64 conversationId = 0;
    qint64 inviterUserId = 0;
};

// "/im/chat/:conversationId/group-manage/announcement" (its title query is not passed on).
struct ImGroupAnnouncementRouteArgs
{
    QString conversationId;
};

// "/im/chat/:conversationId/group-manage" and its album, folder and add-friends pages: query title,
// "群聊" when absent (an empty value stays empty).
struct ImGroupRouteArgs
{
    QString conversationId;
    QString title;
};

// "/im/chat/:conversationId/search": query title, "聊天" when absent.
struct ImChatSearchRouteArgs
{
    QString conversationId;
    QString title;
};

// "/im/chat/:conversationId": query title, "聊天" when absent; query anchor, a message id kept only
// when it is a number of at least 1.
struct ImChatRouteArgs
{
    QString conversationId;
    QString title;
    std::optional<qint64> anchorMessageId;
};

} // namespace velmora::im
