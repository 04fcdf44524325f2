#pragma once

// What the sheets that pick group members share (the composer's mention picker and the group call
// member picker): loading the group's members, and the scrolling check list of them.

#include "features/im/data/im_group_member.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QScrollArea>
#include <QString>

class QVBoxLayout;

namespace velmora::design {
class AppCheckBox;
}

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

// A list `height` pixels tall, scrolling vertically, of one check box per member: titled with the name
// (or, without one, the subtitle), the subtitle below it when that says something else.
class ImMemberCheckList : public QScrollArea
{
public:
    explicit ImMemberCheckList(int height, QWidget *parent = nullptr);

    // Adds the next member's row and gives its box, named `objectName`; `trailing` (when not null)
    // stands at the row's right end.
    design::AppCheckBox *addMember(const QString &name, const QString &subtitle, const QString &objectName,
                                   QWidget *trailing = nullptr);

private:
    QVBoxLayout *m_rows;
};

} // namespace velmora::im
