#pragma once

#include "core/navigation/page.h"

#include <QCoro/QCoroTask>
#include <QString>

class QLineEdit;

namespace velmora::design {
class BusyButton;
class SelectableText;
class StyledLabel;
class ThemeButton;
}

namespace velmora::im {

// "/im/add-friend?login_id=": where an add-friend link leads. Shows whom the request goes to, lets the
// remark be edited ("扫一扫添加" at first) and sends one friend request, then closes itself. A link
// without a login id, or with the viewer's own user name, sends nothing.
class ImFriendAddLandingPage : public navigation::Page
{
    Q_OBJECT
public:
    ImFriendAddLandingPage(state::ProviderContainer &container, QString loginId, QWidget *parent = nullptr);

    QLineEdit *remarkField() const { return m_remark; }
    design::BusyButton *sendButton() const { return m_send; }

    // The button "发送好友申请".
    QCoro::Task<> _send();

private:
    void refresh();
    QString target() const { return m_loginId.trimmed(); }

    state::ProviderContainer &m_container;
    QString m_loginId;
    QString m_ownUserName; // trimmed; empty while the profile has no value
    bool m_busy = false;

    design::StyledLabel *m_caption = nullptr;
    design::SelectableText *m_target = nullptr;
    QLineEdit *m_remark = nullptr;
    design::StyledLabel *m_selfWarning = nullptr;
    design::BusyButton *m_send = nullptr;
    design::ThemeButton *m_cancel = nullptr;
};

} // namespace velmora::im
