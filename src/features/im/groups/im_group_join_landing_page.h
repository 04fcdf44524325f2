#pragma once

#include "core/navigation/page.h"

#include <QCoro/QCoroTask>

namespace velmora::design {
class BusyButton;
class ThemeButton;
}

namespace velmora::im {

// "/im/join-group?conversation_id=&inviter_user_id=": where a group-join link leads. Shows the
// invitation and joins without asking for approval; the group's chat then replaces the page stack. A
// link without both ids never reaches the service.
class ImGroupJoinLandingPage : public navigation::Page
{
    Q_OBJECT
public:
    ImGroupJoinLandingPage(state::ProviderContainer &container, qint64 conversationId, qint64 inviterUserId,
                           QWidget *parent = nullptr);

    bool isValidInvitation() const { return m_conversationId >= 1 && m_inviterUserId >= 1; }
    design::BusyButton *joinButton() const { return m_join; }

    // The button "加入群聊".
    QCoro::Task<> _join();

private:
    void setBusy(bool busy);

    state::ProviderContainer &m_container;
    qint64 m_conversationId;
    qint64 m_inviterUserId;
    design::BusyButton *m_join = nullptr;
    design::ThemeButton *m_back = nullptr;
};

} // namespace velmora::im
