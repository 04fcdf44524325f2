#pragma once

// What the group's bulk friend page offers and says, without widgets: which members may be asked, the
// remark that names the group, and the summary of one round of requests.

#include "features/im/data/im_group_detail.h"
#include "features/im/data/im_group_member.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace velmora::im {

// The members who may be sent a friend request, in the member list's order: active members who are
// neither me (when my id is known) nor a friend, and whom a request can reach. When the viewer may see
// contacts (an administrator, or the group allows it) that is a non-blank login id; otherwise a public
// number above 0.
QList<ImGroupMember> imGroupBulkFriendCandidates(const ImGroupDetail &detail, std::optional<qint64> myUserId,
                                                 const QSet<qint64> &friendIds);

// "来自群「<title>」".
QString imGroupFriendRequestRemark(const QString &groupTitle);

// "已发送 <sent> 条申请", then "，<failed> 条失败" when any failed.
QString imGroupBulkFriendSummary(int sent, int failed);

} // namespace velmora::im
