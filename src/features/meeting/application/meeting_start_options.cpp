/*
 * Holds the choices made before a meeting starts: a random numeric password, the join policy and
 * the people picked as invitees. Invitees live in a list that keeps the order of picking and in a
 * hash of labels by id, and both must always hold the same ids. Additions go through put(),
 * removals touch both containers, and changed() is sent after the two agree again.
 */
#include "features/meeting/application/meeting_start_options.h"

#include "features/meeting/data/meeting_room.h"

#include <QRandomGenerator>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace velmora::meeting {

QString meetingDefaultNumericPassword()
{
    QString password;
    // bounded(10) gives 0 to 9, which is added to the character '0'; the digits are appended as
    // text, so 0, 4, 2, 0, 0, 7 stays "042007".
    for (int i = 0; i < 6; ++i)
        password.append(QChar(u'0' + int(QRandomGenerator::system()->bounded(10))));
    return password;
}

MeetingInviteConfigController::MeetingInviteConfigController(QObject *parent)
    : QObject(parent)
    , m_joinPolicy(kJoinPolicyPublicPassword)
{
}

bool MeetingInviteConfigController::isInviteOnly() const { return m_joinPolicy == kJoinPolicyInviteOnly; }

QString MeetingInviteConfigController::inviteLabel(qint64 userId) const
{
    const QString label = m_inviteLabels.value(userId);
    return label.isEmpty() ? u"#"_s + QString::number(userId) : label;
}

void MeetingInviteConfigController::put(qint64 userId, const QString &label)
{
    // Picking someone again replaces the label but keeps the place in the list, so an id appears
    // in it once.
    if (!m_inviteLabels.contains(userId))
        m_inviteIds.append(userId);
    m_inviteLabels.insert(userId, label);
}

void MeetingInviteConfigController::toggleFriend(const im::ImFriend &friendRow, bool selected)
{
    // Selecting a friend who is already picked, or deselecting one who is not, leaves the ids as
    // they were but still sends changed().
    if (selected) {
        put(friendRow.id, friendRow.displayTitle());
    } else {
        m_inviteIds.removeAll(friendRow.id);
        m_inviteLabels.remove(friendRow.id);
    }
    Q_EMIT changed();
}

void MeetingInviteConfigController::addLookupUser(const MeetingInviteLookupUser &user)
{
    if (user.id <= 0)
        return;
    QString label = user.fullName.trimmed();
    if (label.isEmpty())
        label = user.loginId.trimmed();
    if (label.isEmpty())
        label = u"#"_s + QString::number(user.id);
    put(user.id, label);
    Q_EMIT changed();
}

void MeetingInviteConfigController::removeInvitee(qint64 userId)
{
    m_inviteIds.removeAll(userId);
    m_inviteLabels.remove(userId);
    Q_EMIT changed();
}

void MeetingInviteConfigController::setJoinPolicy(const QString &policy)
{
    // Only a blank policy is replaced; other text is stored as given, with its surrounding spaces,
    // and compared that way.
    const QString next = policy.trimmed().isEmpty() ? QString(kJoinPolicyPublicPassword) : policy;
    if (next == m_joinPolicy)
        return;
    m_joinPolicy = next;
    Q_EMIT changed();
}

void MeetingInviteConfigController::clearPickedInvitees()
{
    m_inviteIds.clear();
    m_inviteLabels.clear();
    Q_EMIT changed();
}

QList<qint64> MeetingInviteConfigController::sortedInviteIds() const
{
    // Sorts a copy, so the order of picking in m_inviteIds stays for the chips.
    QList<qint64> ids = m_inviteIds;
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace velmora::meeting
