#pragma once

// Rules of the group member picker that feeds @-mentions into the composer.

#include "features/im/chat/composer_input_rules.h"
#include "features/im/data/im_group_member.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace velmora::im {

// The text a member is mentioned with, ending in one blank: "@id<public number>", else "@<login id>",
// else "@<display name>", else "@uid<user id>".
QString imMentionSegmentForMember(const ImGroupMember &member);

// The members offered: a user id above 0, an active membership, and not the signed-in user (nobody is
// left out while no user is known); in the group's order.
QList<ImGroupMember> imMentionPickerMembers(const QList<ImGroupMember> &members, std::optional<qint64> myUserId);

// The inserts for the ticked members, in the list's order (not the order of ticking), never mine.
QList<ImMentionInsert> imMentionPickerInserts(const QList<ImGroupMember> &members, const QSet<qint64> &selected,
                                              std::optional<qint64> myUserId);

} // namespace velmora::im
