#pragma once

// The two shareable invitations: the personal add-friend link and the group-join link. Both are
// locations of the client's own router; a build-time base can make them absolute web addresses.

#include <QString>

namespace velmora::im {

// The effective base of a configured value: blanks around it removed, then one trailing "/" cut
// (so "https://x//" keeps one "/"). Empty when nothing is configured.
QString imInviteLinkBaseFor(const QString &configured);
// The effective base of this build.
QString imInviteLinkBaseTrimmed();

// "/im/join-group?conversation_id=<id>&inviter_user_id=<id>", after `base` when that is not empty.
QString imBuildGroupJoinInviteUrl(qint64 conversationId, qint64 inviterUserId,
                                  const QString &base = imInviteLinkBaseTrimmed());

// "/im/add-friend?login_id=" and the trimmed login id encoded as a URI component, after `base` when
// that is not empty. A blank login id gives the bare "/im/add-friend", never with the base.
QString imBuildFriendAddInviteUrl(const QString &loginId, const QString &base = imInviteLinkBaseTrimmed());

// A link made absolute: one that already begins with "http://" or "https://" comes back trimmed; with
// an empty base the link comes back as given; otherwise the base, then the trimmed link (a "/" put
// between them when the link has none).
QString imResolveAbsoluteInviteUrl(const QString &link, const QString &base = imInviteLinkBaseTrimmed());

// URI-component encoding: letters, digits and - _ . ! ~ * ' ( ) stay, every other UTF-8 byte is %XX
// (a blank is %20, a "+" is %2B).
QString imEncodeUriComponent(const QString &text);

} // namespace velmora::im
