#pragma once

#include "core/navigation/page.h"
#include "core/state/async_value.h"
#include "features/im/data/im_friend_requests.h"

#include <QCoro/QCoroTask>

class QLineEdit;
class QVBoxLayout;

namespace velmora::design {
class AppTopBar;
class ThemeButton;
}

namespace velmora::im {

class ImFriendSectionTitle;

// "/im/notifications", titled "通知": send a friend request by public number or login, answer the
// requests received, follow those sent. Each list shows its loading, failure (with a reload) and
// empty state; every answer and send is a request followed by a reload of the lists it changes.
class ImFriendRequestsHubPage : public navigation::Page
{
    Q_OBJECT
public:
    explicit ImFriendRequestsHubPage(state::ProviderContainer &container, QWidget *parent = nullptr);

    void retranslate() override;

    QLineEdit *targetField() const { return m_target; }
    QLineEdit *remarkField() const { return m_remark; }

    // The button "发送好友申请".
    QCoro::Task<> send();
    // "同意" and "拒绝" on a received request.
    QCoro::Task<> accept(qint64 requestId);
    QCoro::Task<> reject(qint64 requestId);

private:
    void rebuildReceived();
    void rebuildSent();
    // Runs after an answer: reloads what it changed, and tells how it went.
    QCoro::Task<> answer(qint64 requestId, bool accepting);

    state::ProviderContainer &m_container;
    state::AsyncValue<QList<ImFriendRequestItem>> m_received = state::AsyncValue<QList<ImFriendRequestItem>>::loading();
    state::AsyncValue<QList<ImSentFriendRequestItem>> m_sent = state::AsyncValue<QList<ImSentFriendRequestItem>>::loading();

    design::AppTopBar *m_topBar = nullptr;
    ImFriendSectionTitle *m_addTitle = nullptr;
    ImFriendSectionTitle *m_receivedTitle = nullptr;
    ImFriendSectionTitle *m_sentTitle = nullptr;
    QLineEdit *m_target = nullptr;
    QLineEdit *m_remark = nullptr;
    design::ThemeButton *m_sendButton = nullptr;
    QVBoxLayout *m_receivedBlock = nullptr;
    QVBoxLayout *m_sentBlock = nullptr;
};

} // namespace velmora::im
