#pragma once

#include "features/im/data/im_friend.h"

#include <QList>
#include <QWidget>

namespace velmora::design {
class ThemeButton;
}

namespace velmora::im {

// "邀请好友入群": a ticked row per candidate (name, login below), "确定邀请" while something is ticked,
// which closes the sheet with the ticked ids (QList<qint64>) in the order they were first ticked; with
// no candidate, "暂无可邀请的好友（或已在群内）".
class ImGroupInviteFriendsSheet : public QWidget
{
    Q_OBJECT
public:
    explicit ImGroupInviteFriendsSheet(QList<ImFriend> candidates, QWidget *parent = nullptr);

    const QList<qint64> &selection() const { return m_selection; }

private:
    void toggle(qint64 id, bool ticked);

    QList<qint64> m_selection;
    design::ThemeButton *m_confirm = nullptr;
};

} // namespace velmora::im
