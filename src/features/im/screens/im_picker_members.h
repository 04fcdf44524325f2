#pragma once

// Loading the members of a group for the sheets that pick some of them (the composer's mention picker
// and the group call member picker).

#include "features/im/data/im_group_member.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

namespace velmora::im {

class ImRepository;

// The group's members, or the text that says why there are none ("无法加载群成员" for a group the
// service does not give, "加载失败，请稍后重试" for a failed request, logged as `failedEvent` in `logArea`, both
// string literals).
struct ImPickerMembers
{
    QList<ImGroupMember> members;
    QString error;
};
QCoro::Task<ImPickerMembers> imLoadPickerMembers(ImRepository repository, qint64 conversationId,
                                                 const char16_t *logArea, const char16_t *failedEvent);

} // namespace velmora::im
