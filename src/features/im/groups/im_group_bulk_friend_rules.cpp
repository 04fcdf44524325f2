/*
 * Picks the group members a friend request may go to and words the request's remark and the
 * closing summary, without any state of its own.
 */
#include "features/im/groups/im_group_bulk_friend_rules.h"

using namespace Qt::StringLiterals;

namespace velmora::im {

QList<ImGroupMember> imGroupBulkFriendCandidates(const ImGroupDetail &detail, std::optional<qint64> myUserId,
                                                 const QSet<qint64> &friendIds)
{
    const bool contactVisible = detail.viewerIsAdmin(myUserId.value_or(0)) || detail.allowViewMemberContact;
    QList<ImGroupMember> candidates;
    for (const ImGroupMember &member : detail.members) {
        // Without a signed-in id nobody is dropped as the viewer.
        if (!member.membershipActive || (myUserId && member.userId == *myUserId) || friendIds.contains(member.userId))
            continue;
        const bool reachable = contactVisible ? !member.loginId.trimmed().isEmpty() : member.publicUserNo > 0;
        if (reachable)
            candidates.append(member);
    }
    return candidates;
}

QString imGroupFriendRequestRemark(const QString &groupTitle)
{
    return u"来自群「"_s + groupTitle + u"」"_s;
}

QString imGroupBulkFriendSummary(int sent, int failed)
{
    QString text = u"已发送 "_s + QString::number(sent) + u" 条申请"_s;
    // 3 sent and 1 failed give "已发送 3 条申请，1 条失败"; with 0 failed the text ends after the first
    // part.
    if (failed >= 1)
        text += u"，"_s + QString::number(failed) + u" 条失败"_s;
    return text;
}

} // namespace velmora::im
