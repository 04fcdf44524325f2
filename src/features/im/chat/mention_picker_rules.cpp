/*
 * Filters a group's member list for the mention picker and later turns the ticked members into id
 * and text pairs for the composer, both by one walk in list order.
 */
#include "features/im/chat/mention_picker_rules.h"

namespace velmora::im {

QString imMentionSegmentForMember(const ImGroupMember &member)
{
    if (member.publicUserNo >= 1)
        return QStringLiteral("@id") + QString::number(member.publicUserNo) + QLatin1Char(' ');
    const QString login = member.loginId.trimmed();
    if (!login.isEmpty())
        return QLatin1Char('@') + login + QLatin1Char(' ');
    const QString name = member.displayName.trimmed();
    if (!name.isEmpty())
        return QLatin1Char('@') + name + QLatin1Char(' ');
    return QStringLiteral("@uid") + QString::number(member.userId) + QLatin1Char(' ');
}

QList<ImGroupMember> imMentionPickerMembers(const QList<ImGroupMember> &members, std::optional<qint64> myUserId)
{
    QList<ImGroupMember> offered;
    for (const ImGroupMember &member : members) {
        // An empty myUserId compares unequal to every id, so the last test then drops nobody.
        if (member.userId > 0 && member.membershipActive && member.userId != myUserId)
            offered.append(member);
    }
    return offered;
}

QList<ImMentionInsert> imMentionPickerInserts(const QList<ImGroupMember> &members, const QSet<qint64> &selected,
                                              std::optional<qint64> myUserId)
{
    QList<ImMentionInsert> inserts;
    for (const ImGroupMember &member : members) {
        // The walk goes over the members, not the ticks, so a ticked id that is missing from the
        // list adds nothing.
        if (selected.contains(member.userId) && member.userId != myUserId)
            inserts.append({member.userId, imMentionSegmentForMember(member)});
    }
    return inserts;
}

} // namespace velmora::im
