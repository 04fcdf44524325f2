#pragma once

// A group member's profile as a sheet above the group management page: who they are, the identifiers
// the group lets the viewer see, and a friend request with a remark naming the group for a member who
// is neither the viewer nor a friend yet.

#include "features/im/data/im_group_detail.h"
#include "features/im/data/im_group_member.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace velmora::state {
class ProviderContainer;
}

namespace velmora::im {

// Opens the sheet above `context` and completes when it has closed.
QCoro::Task<> showImGroupMemberSheet(QWidget *context, state::ProviderContainer &container, ImGroupDetail detail,
                                     ImGroupMember member, QString groupTitle, std::optional<qint64> viewerId);

} // namespace velmora::im
