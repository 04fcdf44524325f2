#pragma once

// The member picker of a group call: the group's members who can still be invited, as a check list
// with select all, clear and the count; "下一步" closes it with the ticked members in the order they
// were ticked. The chat opens it to start a group call, the call page to invite more.

#include "features/im/data/im_group_member.h"

#include "core/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

class QWidget;

namespace velmora::im {

// The members offered, in the group's order: active, with a user id above 0, neither me nor already
// invited.
QList<ImGroupMember> imGroupCallPickerCandidates(const QList<ImGroupMember> &members, qint64 myUserId,
                                                 const QSet<qint64> &alreadyInvited);

// Loads the group's members when it opens; completes with the chosen user ids, or none when cancelled
// or dismissed (or there is no modal layer above `context`). Object names: "imGroupCallPicker",
// "imGroupCallPickerMember:<user id>", "imGroupCallPickerSelectAll", "imGroupCallPickerClear",
// "imGroupCallPickerCount", "imGroupCallPickerNext", "imGroupCallPickerCancel", "imGroupCallPickerNotice".
QCoro::Task<std::optional<QList<qint64>>> showImGroupCallMemberPickerSheet(QWidget *context,
                                                                          state::ProviderContainer &container,
                                                                          qint64 conversationId, qint64 myUserId,
                                                                          QString title,
                                                                          QSet<qint64> alreadyInvited = {});

} // namespace velmora::im
