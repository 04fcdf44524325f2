/*
 * Builds the group-join and add-friend links and makes links absolute. The builders put the base
 * in front as it is given, so it should already have passed through imInviteLinkBaseFor(), as the
 * default argument has; a base ending in "/" would double the slash.
 */
#include "features/im/invite/im_invite_links.h"

#include "core/env/app_env.h"

using namespace Qt::StringLiterals;

namespace velmora::im {

namespace {

bool isAbsoluteWebLink(const QString &text)
{
    return text.startsWith(u"http://"_s) || text.startsWith(u"https://"_s);
}

} // namespace

QString imInviteLinkBaseFor(const QString &configured)
{
    QString base = configured.trimmed();
    if (base.endsWith(u'/'))
        base.chop(1);
    return base;
}

QString imInviteLinkBaseTrimmed() { return imInviteLinkBaseFor(env::inviteLinkBase()); }

QString imBuildGroupJoinInviteUrl(qint64 conversationId, qint64 inviterUserId, const QString &base)
{
    // Both ids are plain decimal numbers, so they need no encoding, unlike the login id below.
    return base + u"/im/join-group?conversation_id="_s + QString::number(conversationId) + u"&inviter_user_id="_s
           + QString::number(inviterUserId);
}

QString imBuildFriendAddInviteUrl(const QString &loginId, const QString &base)
{
    const QString trimmed = loginId.trimmed();
    if (trimmed.isEmpty())
        return u"/im/add-friend"_s;
    return base + u"/im/add-friend?login_id="_s + imEncodeUriComponent(trimmed);
}

QString imResolveAbsoluteInviteUrl(const QString &link, const QString &base)
{
    const QString trimmed = link.trimmed();
    if (isAbsoluteWebLink(trimmed))
        return trimmed;
    // Returns the link untrimmed, unlike the other branches.
    if (base.isEmpty())
        return link;
    return trimmed.startsWith(u'/') ? base + trimmed : base + u'/' + trimmed;
}

QString imEncodeUriComponent(const QString &text)
{
    // Encoding works on UTF-8 bytes, so "é" becomes %C3%A9. The result is pure ASCII, which makes
    // fromLatin1() lossless.
    return QString::fromLatin1(text.toUtf8().toPercentEncoding("!~*'()"));
}

} // namespace velmora::im
