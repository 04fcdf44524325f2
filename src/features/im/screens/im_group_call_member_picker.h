#pragma once

// The group call member picker: the members of a group who may still be rung, as a check list with
// select all, clear and the count; it closes with the chosen user ids in the order they were ticked.
// The call screen opens it to invite more members into a running group call.

#include "features/im/data/im_group_member.h"

#include "core/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

class QWidget;

namespace velmora::im {

// The members offered, in the group's order: a user id above 0, not me, an active member, and not in
// `alreadyInvited`.
QList<ImGroupMember> imGroupCallPickerCandidates(const QList<ImGroupMember> &members, qint64 myUserId,
                                                 const QSet<qint64> &alreadyInvited);

// Loads the group when it opens; completes with the chosen ids ("下一步"), or none when cancelled or
// dismissed (or there is no modal layer above `context`).
//
// Object names: "imCallPicker" (the body), "imCallPickerError", "imCallPickerEmpty", "imCallPickerSelectAll",
// "imCallPickerClear", "imCallPickerCount", "imCallPickerMember:<user id>", "imCallPickerNext",
// "imCallPickerCancel".
QCoro::Task<std::optional<QList<qint64>>> showImGroupCallMemberPickerSheet(QWidget *context,
                                                                         state::ProviderContainer &container,
                                                                         qint64 conversationId, qint64 myUserId,
                                                                         QString title,
                                                                         QSet<qint64> alreadyInvited = {});

} // namespace velmora::im
