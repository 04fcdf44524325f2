#pragma once

#include "core/navigation/page.h"
#include "core/state/async_value.h"
#include "features/im/data/im_blocked_user.h"

#include <QCoro/QCoroTask>

class QStackedLayout;
class QVBoxLayout;

namespace velmora::im {

// "/im/blocked-users", titled "黑名单": the users the viewer has blocked, in the service's order, each
// with "解除拉黑". Loading, failure (with a reload) and the empty list each have their own view.
class ImBlockedUsersPage : public navigation::Page
{
    Q_OBJECT
public:
    explicit ImBlockedUsersPage(state::ProviderContainer &container, QWidget *parent = nullptr);

    // "解除拉黑" on a row: no confirmation, no busy state; every tap sends.
    QCoro::Task<> unblock(qint64 userId);

private:
    void rebuild();
    QCoro::Task<> reload();

    state::ProviderContainer &m_container;
    state::AsyncValue<QList<ImBlockedUser>> m_blocked = state::AsyncValue<QList<ImBlockedUser>>::loading();
    QVBoxLayout *m_body = nullptr;
};

} // namespace velmora::im
