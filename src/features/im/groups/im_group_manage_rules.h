#pragma once

// What the group management page shows and sends, without widgets: who may use which control, the
// locations of the group's sub-pages, the auto-delete choice shown, the avatar's letter and where the
// user lands after leaving or dissolving.

#include "features/im/data/im_group_detail.h"

#include <QString>

namespace velmora::im {

// The viewer's standing in the group; all false while the group has not loaded.
struct ImGroupViewerRights
{
    bool owner = false;
    bool admin = false;     // the owner counts
    bool canInvite = false; // an administrator, or any member while the group lets members invite

    bool operator==(const ImGroupViewerRights &) const = default;
};

// The rights of `viewerUserId` (0 while the profile has not loaded) in `detail`.
ImGroupViewerRights imGroupViewerRights(const ImGroupDetail &detail, qint64 viewerUserId);

// The page's controls that depend on the viewer or on a request under way.
enum class ImGroupControl {
    rename,            // the group name card; usable while busy
    avatar,            // the group avatar card
    inviteLink,        // "邀请链接与二维码"
    muteAll,           // "全员禁言"
    messageMute,       // "消息免打扰", this device only
    memberInvite,      // "允许群成员邀请"
    contactVisibility, // "允许查看成员联系方式"
    messageTtl,        // "保留时长"
    bulkFriend,        // "批量申请"
    inviteMembers,     // "邀请"
    dissolve,          // "解散群聊"
    leave,             // "退出群聊"
};

struct ImGroupControlLook
{
    bool shown = false;
    bool enabled = false;

    bool operator==(const ImGroupControlLook &) const = default;
};

// Whether `control` is shown to a viewer with `rights`, and whether it reacts while `busy` (a request
// of the page is under way). The group avatar card is shown to all but reacts for administrators only.
ImGroupControlLook imGroupControlLook(ImGroupControl control, const ImGroupViewerRights &rights, bool busy);

// The conversation id of the route: a decimal number above 0, else 0.
qint64 imGroupConversationId(const QString &conversationIdText);

// "/im/chat/<id as given>/group-manage/<segment>?title=<title, URI-component encoded>".
QString imGroupSubPageLocation(const QString &conversationIdText, const QString &segment, const QString &title);

// The avatar's letter: the first character as the user sees it of the group's name, or of the route's
// title when the name is empty; "?" when both are.
QString imGroupAvatarLetter(const QString &name, const QString &title);

// The group's name as the page shows it: the route's title when the name is empty.
QString imGroupShownName(const ImGroupDetail &detail, const QString &title);

// Whether `location` (a path with any query) is this group's chat: after leaving or dissolving, the
// management page and the chat under it close only when it is; otherwise the user goes to "/im".
bool imIsGroupChatLocation(const QString &location, qint64 conversationId);

} // namespace velmora::im
