/*
 * Answers the management page's questions from the arguments alone and keeps no state. The page
 * turns a group and a viewer into ImGroupViewerRights, then asks imGroupControlLook() about each
 * control: with the real busy state to draw it, and with false to check whether an action is still
 * allowed.
 */
#include "features/im/groups/im_group_manage_rules.h"

#include "features/im/content/text_cuts.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace velmora::im {

ImGroupViewerRights imGroupViewerRights(const ImGroupDetail &detail, qint64 viewerUserId)
{
    return {.owner = detail.viewerIsOwner(viewerUserId),
            .admin = detail.viewerIsAdmin(viewerUserId),
            .canInvite = detail.viewerCanInvite(viewerUserId)};
}

ImGroupControlLook imGroupControlLook(ImGroupControl control, const ImGroupViewerRights &rights, bool busy)
{
    // A hidden control is never enabled, and busy disables without hiding: when(true, true) gives
    // {true, false} during a request.
    const auto when = [busy](bool shown, bool allowed) { return ImGroupControlLook{shown, shown && allowed && !busy}; };
    switch (control) {
    case ImGroupControl::rename:
        // Goes round `when`, so a running request does not disable renaming.
        return {true, rights.admin};
    case ImGroupControl::avatar:
        return when(true, rights.admin);
    case ImGroupControl::inviteLink:
    case ImGroupControl::inviteMembers:
        return when(rights.canInvite, true);
    case ImGroupControl::muteAll:
    case ImGroupControl::dissolve:
        return when(rights.owner, true);
    case ImGroupControl::memberInvite:
    case ImGroupControl::contactVisibility:
    case ImGroupControl::messageTtl:
        return when(rights.admin, true);
    case ImGroupControl::messageMute:
    case ImGroupControl::bulkFriend:
    case ImGroupControl::leave:
        return when(true, true);
    }
    return {};
}

qint64 imGroupConversationId(const QString &conversationIdText)
{
    bool ok = false;
    const qint64 id = conversationIdText.toLongLong(&ok, 10);
    // Text that is no number or overflows clears `ok`; "-5" parses but is no valid id. All of
    // these give 0, while "42" gives 42.
    return ok && id > 0 ? id : 0;
}

QString imGroupSubPageLocation(const QString &conversationIdText, const QString &segment, const QString &title)
{
    // Percent-encoding leaves only ASCII, so fromLatin1() loses nothing, and an "&" in the title
    // becomes "%26" instead of starting another parameter.
    return u"/im/chat/"_s + conversationIdText + u"/group-manage/"_s + segment + u"?title="_s
        + QString::fromLatin1(QUrl::toPercentEncoding(title));
}

QString imGroupAvatarLetter(const QString &name, const QString &title)
{
    const QString letter = imFirstCharacter(name.isEmpty() ? title : name);
    return letter.isEmpty() ? u"?"_s : letter;
}

QString imGroupShownName(const ImGroupDetail &detail, const QString &title)
{
    return detail.name.isEmpty() ? title : detail.name;
}

bool imIsGroupChatLocation(const QString &location, qint64 conversationId)
{
    // Drops the query and compares the whole path: for id 42, "/im/chat/42?title=x" matches and
    // "/im/chat/42/group-manage" does not.
    const QString path = location.section(u'?', 0, 0);
    return conversationId > 0 && path == u"/im/chat/"_s + QString::number(conversationId);
}

} // namespace velmora::im
