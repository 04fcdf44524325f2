#pragma once

// What the friend pages show and send, without widgets: the people's names and subtitles, the request
// status pill, the section counts, the typed target of a request, the remark's limit and the failure
// texts.

#include "features/im/data/im_blocked_user.h"
#include "features/im/data/im_friend.h"
#include "features/im/data/im_friend_requests.h"

#include <QColor>
#include <QString>

#include <optional>

namespace velmora::im {

// The friend remark holds at most this many characters, counted as the user sees them.
inline constexpr qsizetype kImFriendRemarkMaxCharacters = 128;

// The full name, or the login id when the full name is empty.
QString imRequestPersonName(const ImFriend &person);

// The avatar letter of a name: its first character as the user sees it, "?" for an empty name.
QString imPersonAvatarLetter(const QString &name);

// "ID <number> · " before `line` when the person has a public number of 1 or more.
QString imWithPublicNumber(const ImFriend &person, const QString &line);

// A received request's line: its remark, or "申请添加你为好友", after the sender's public number.
QString imReceivedRequestSubtitle(const ImFriendRequestItem &request);
// A sent request's line: its remark, or the recipient's login id, after the recipient's public number.
QString imSentRequestSubtitle(const ImSentFriendRequestItem &request);

// The status pill of a sent request: "accepted" and "rejected" (exactly), every other text pending.
struct ImFriendRequestStatusLook
{
    QString label;
    QColor color;
};
ImFriendRequestStatusLook imFriendRequestStatusLook(const QString &status);

// The subtitle of a request section: "暂无" for none, else "<count> 条".
QString imRequestCountSubtitle(qsizetype count);

// Whom a typed target asks: a public user number when the trimmed text is one, else a login id (also
// an e-mail or a phone). None for a blank text.
struct ImFriendTarget
{
    QString loginId;
    qint64 publicUserNo = 0;

    bool operator==(const ImFriendTarget &) const = default;
};
std::optional<ImFriendTarget> imFriendTarget(const QString &typed);

// A blocked user's row: the full name, or the login id when it is empty; the login id below only when
// both are there.
QString imBlockedUserTitle(const ImBlockedUser &user);
QString imBlockedUserSubtitle(const ImBlockedUser &user);

// The remark as it may be kept: its first kImFriendRemarkMaxCharacters characters.
QString imLimitFriendRemark(const QString &remark);

} // namespace velmora::im
