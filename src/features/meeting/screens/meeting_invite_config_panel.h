#pragma once

#include "core/state/async_value.h"
#include "core/state/consumer_scope.h"
#include "features/im/data/im_friend.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

class QLineEdit;
class QProgressBar;
class QVBoxLayout;

namespace velmora::design {
class SegmentedButton;
class StyledLabel;
}

namespace velmora::meeting {

class MeetingInviteConfigController;

// Edits an invite configuration: the choice between "公开"/"Open" and "仅限邀请"/"Invite only" and, for
// invite-only (or always with `pickerOnly`), the invitee picker: the picked invitees as deletable chips,
// the friends with check boxes, and a user lookup (one match is added, several are offered in a sheet).
// Rebuilt on every change of the controller, which it does not own.
class MeetingInviteConfigPanel : public QWidget
{
    Q_OBJECT
public:
    MeetingInviteConfigPanel(state::ProviderContainer &container, MeetingInviteConfigController *controller,
                             bool pickerOnly, QWidget *parent = nullptr);

    QLineEdit *lookupField() const { return m_lookup; }

private:
    // The lookup of the field's trimmed text (at least two characters).
    QCoro::Task<> _runLookup();
    void refresh();
    void rebuildChips();
    void rebuildFriends();

    state::ProviderContainer &m_container;
    QPointer<MeetingInviteConfigController> m_controller;
    bool m_pickerOnly;

    design::SegmentedButton *m_policy = nullptr;
    QWidget *m_picker = nullptr;
    QWidget *m_chips = nullptr;
    QVBoxLayout *m_friendsColumn = nullptr;
    QLineEdit *m_lookup = nullptr;
    state::AsyncValue<QList<im::ImFriend>> m_friends = state::AsyncValue<QList<im::ImFriend>>::loading();
    state::ConsumerScope m_scope; // last: ends first
};

} // namespace velmora::meeting
