#pragma once

#include "core/navigation/page.h"
#include "features/im/data/im_group_detail.h"
#include "features/im/data/im_group_member.h"
#include "features/im/groups/im_group_load.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

class QVBoxLayout;

namespace velmora::design {
class AppCheckBox;
class StyledLabel;
class ThemeButton;
}

namespace velmora::kit {
class Tile;
}

namespace velmora::im {

// "/im/chat/:conversationId/group-manage/add-friends": friend requests to several members of a group at
// once. Lists the members who are neither the viewer nor a friend and whom a request can reach, lets the
// user tick them, and sends one request after the other, each with a remark naming the group; then says
// how many went out and how many failed, and loads the list again.
//
// Sending works on a copy of the ticked members taken when it starts, and stops as soon as the page has
// been left: nothing after a wait touches a page that is gone.
class ImGroupBulkFriendPage : public navigation::Page
{
    Q_OBJECT
public:
    ImGroupBulkFriendPage(state::ProviderContainer &container, QString conversationId, QString title,
                          QWidget *parent = nullptr);

    bool isLoading() const { return m_load.isLoading(); }
    bool isSending() const { return m_sending; }
    const QList<ImGroupMember> &candidates() const { return m_candidates; }
    // The ticked user ids in the order of ticking ("全选": the candidates' order).
    const QList<qint64> &selection() const { return m_selection; }

    // Loads the group, the friends and the profile again and works out the candidates.
    QCoro::Task<> _load();
    void _selectAll();
    void _clearSelection();
    // Sends a request to each ticked member, one at a time, then reports and reloads.
    QCoro::Task<> _submit();

private:
    void setTicked(qint64 userId, bool ticked);
    void showState();
    QWidget *buildList();
    void showSelection();

    state::ProviderContainer &m_container;
    QString m_conversationIdText;
    QString m_title;

    ImGroupLoad m_load;
    bool m_sending = false;
    std::optional<ImGroupDetail> m_detail;
    QList<ImGroupMember> m_candidates;
    QList<qint64> m_selection;

    QVBoxLayout *m_body = nullptr;
    QWidget *m_shown = nullptr;
    QWidget *m_bottomBar = nullptr;
    QWidget *m_veil = nullptr;
    design::StyledLabel *m_selectionText = nullptr;
    design::ThemeButton *m_send = nullptr;
    design::ThemeButton *m_selectAll = nullptr;
    design::ThemeButton *m_clear = nullptr;
    QHash<qint64, design::AppCheckBox *> m_ticks;
    QList<kit::Tile *> m_rows;
};

} // namespace velmora::im
