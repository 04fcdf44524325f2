/*
 * Turns friend, request and blocked-user records into the short texts and colours of the friend
 * pages, and typed text into a request target. The functions keep no state; both request subtitles
 * go through imWithPublicNumber(), and the name rule for requests also serves blocked users.
 */
#include "features/im/friends/im_friend_rules.h"

#include "features/im/content/text_cuts.h"
#include "features/im/data/im_repository.h"

#include "design_system/tokens/design_tokens.h"

using namespace Qt::StringLiterals;

namespace velmora::im {
namespace {

constexpr QRgb kAcceptedGreen = 0xFF22C55E;

} // namespace

QString imRequestPersonName(const ImFriend &person)
{
    return person.fullName.isEmpty() ? person.loginId : person.fullName;
}

QString imPersonAvatarLetter(const QString &name)
{
    const QString letter = imFirstCharacter(name);
    return letter.isEmpty() ? u"?"_s : letter;
}

QString imWithPublicNumber(const ImFriend &person, const QString &line)
{
    if (person.publicUserNo < 1)
        return line;
    return u"ID "_s + QString::number(person.publicUserNo) + u" · "_s + line;
}

QString imReceivedRequestSubtitle(const ImFriendRequestItem &request)
{
    return imWithPublicNumber(request.fromUser, request.remark.isEmpty() ? u"申请添加你为好友"_s : request.remark);
}

// With public number 42, no remark and login id "bob" this gives "ID 42 · bob"; without a number
// just "bob".
QString imSentRequestSubtitle(const ImSentFriendRequestItem &request)
{
    return imWithPublicNumber(request.toUser, request.remark.isEmpty() ? request.toUser.loginId : request.remark);
}

// The comparison is case-sensitive and does not trim, so "Accepted" gets the pending look like an
// unknown status.
ImFriendRequestStatusLook imFriendRequestStatusLook(const QString &status)
{
    if (status == u"accepted")
        return {u"已通过"_s, QColor(kAcceptedGreen)};
    if (status == u"rejected")
        return {u"已拒绝"_s, QColor(design::tokens::kDanger)};
    return {u"待处理"_s, QColor(design::tokens::kBrandBlue)};
}

QString imRequestCountSubtitle(qsizetype count)
{
    return count < 1 ? u"暂无"_s : QString::number(count) + u" 条"_s;
}

std::optional<ImFriendTarget> imFriendTarget(const QString &typed)
{
    const QString target = typed.trimmed();
    if (target.isEmpty())
        return std::nullopt;
    // The number is tried first, so a login id that parses as a public number is never sent as a
    // login id.
    if (const std::optional<qint64> number = ImRepository::parsePublicUserNo(target))
        return ImFriendTarget{.publicUserNo = *number};
    return ImFriendTarget{.loginId = target};
}

QString imBlockedUserTitle(const ImBlockedUser &user) { return imRequestPersonName(user.friendUser); }

// Empty when there is no full name, since the title then already shows the login id.
QString imBlockedUserSubtitle(const ImBlockedUser &user)
{
    const ImFriend &person = user.friendUser;
    return !person.fullName.isEmpty() && !person.loginId.isEmpty() ? person.loginId : QString();
}

QString imLimitFriendRemark(const QString &remark) { return imCutCharacters(remark, kImFriendRemarkMaxCharacters); }

} // namespace velmora::im
