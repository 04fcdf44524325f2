#pragma once

// The scrolling check list of members that the sheets which pick people are made of (the chat's
// mention picker, the group call member picker).

#include <QScrollArea>
#include <QString>

class QVBoxLayout;

namespace velmora::design {
class AppCheckBox;
}

namespace velmora::kit {

// A list `height` pixels tall, scrolling vertically, of one check box per member: titled with the name
// (or, without one, the subtitle), the subtitle below it when that says something else.
class MemberCheckList : public QScrollArea
{
public:
    explicit MemberCheckList(int height, QWidget *parent = nullptr);

    // Adds the next member's row and gives its box, named `objectName`; `trailing` (when not null)
    // stands at the row's right end.
    design::AppCheckBox *addMember(const QString &name, const QString &subtitle, const QString &objectName,
                                   QWidget *trailing = nullptr);

private:
    QVBoxLayout *m_rows;
};

} // namespace velmora::kit
