// The conversation menu of ImChatPage: the sheet, the confirmations, and what each row does through
// the session's menu operations. Notices and closing the screen happen only while the screen is still shown.

#include "features/im/chat/im_chat_page.h"

#include "features/im/chat/conversation_menu_rules.h"
#include "features/im/chat/im_conversation_menu.h"
#include "features/im/chat/im_chat_session.h"

#include "core/async/fire_and_forget.h"
#include "core/navigation/navigator.h"
#include "core/navigation/page.h"
#include "screen_kit/confirmed_action.h"
#include "screen_kit/notices.h"
#include "screen_kit/push_location.h"

#include <QPointer>

#include <memory>

namespace velmora::im {

// The menu returns the chosen row, and the switch carries it out after the menu is done. Muting is
// the exception: it goes through onMute, which is handed to the menu and does not depend on the
// returned row.
QCoro::Task<> ImChatPage::openConversationMenu()
{
    const auto self = navigation::ownerGuard(this);
    const std::optional<ImConversation> record = m_session->view().conversation;
    // The callbacks below can run after this function has moved on, so they hold the session by a
    // pointer that turns null when it is destroyed.
    QPointer<ImChatSession> session(m_session);
    const auto onMute = [self, session](bool muted) {
        if (!session)
            return;
        // The inner lambda captures nothing and takes its values as parameters, because parameters
        // are copied into the coroutine frame. Captures would stay in the temporary lambda object,
        // which is gone once the coroutine first suspends and returns.
        async::fireAndForget(
            [](navigation::OwnerGuard<ImChatPage> self, QPointer<ImChatSession> session, bool muted) -> QCoro::Task<> {
                auto setting = session->menu()->setMuted(muted);
                const QString notice = co_await setting;
                if (!notice.isEmpty() && self)
                    kit::showPlainNotice(self.get(), notice);
            }(self, session, muted),
            "im_chat");
    };
    auto choosing = showImConversationMenu(this, scope().container(), m_session->conversationId(), record, onMute);
    const std::optional<ImConversationMenuRow> row = co_await choosing;
    if (!row || !self)
        co_return;
    // Read after the wait, so the confirmations name the conversation by its title at the time of
    // the choice.
    const QString title = m_session->routeTitle();
    switch (*row) {
    case ImConversationMenuRow::groupManage:
        openSubpage(QStringLiteral("group-manage"));
        break;
    case ImConversationMenuRow::search:
        openSearch();
        break;
    case ImConversationMenuRow::messageTtl: {
        auto setting = openMessageTtlSheet();
        co_await setting;
        break;
    }
    case ImConversationMenuRow::pin: {
        auto pinning = m_session->menu()->togglePinned();
        const ImChatMenuOutcome outcome = co_await pinning;
        // The toggle was awaited, so the page has to be checked again before the notice uses it.
        if (!outcome.notice.isEmpty() && self)
            kit::showPlainNotice(this, outcome.notice);
        break;
    }
    case ImConversationMenuRow::deleteFriend: {
        // The row only supplies texts, an operation and whether to leave the screen; confirmThen
        // does the rest. The operation is passed as a function so that nothing runs before the
        // user confirms.
        auto confirming = confirmThen(
            QStringLiteral("删除好友"),
            QStringLiteral("将解除与「") + title + QStringLiteral("」的好友关系，对方可再次向你发起申请（不会加入黑名单）。"),
            QStringLiteral("删除"), false, [session] { return session->menu()->deleteFriend(); }, true);
        co_await confirming;
        break;
    }
    case ImConversationMenuRow::blockFriend: {
        auto confirming = confirmThen(
            QStringLiteral("加入黑名单"),
            QStringLiteral("将删除好友并拉黑「") + title + QStringLiteral("」，对方无法向你发单聊或好友申请，直至你解除拉黑。"),
            QStringLiteral("确认拉黑"), true, [session] { return session->menu()->blockFriend(); }, true);
        co_await confirming;
        break;
    }
    case ImConversationMenuRow::removeFromList: {
        auto confirming = confirmThen(QStringLiteral("删除聊天"),
                                      QStringLiteral("从「聊天」会话列表中移除本会话。有新消息时本会话会重新出现在列表。\n\n"
                                                     "不会删除好友、不会退出群聊，也不会清空聊天记录。"),
                                      QStringLiteral("删除"), true, [session] { return session->menu()->removeFromList(); }, true);
        co_await confirming;
        break;
    }
    case ImConversationMenuRow::clearHistory: {
        // The one confirmed row that passes false for closeAfter: the conversation still exists
        // after clearing, so its screen stays open.
        auto confirming = confirmThen(
            QStringLiteral("清空聊天记录"),
            QStringLiteral("仅清空你在本会话中的展示记录，对方/群成员不受影响。清空后无法恢复在本端的查看。"),
            QStringLiteral("清空"), true, [session] { return session->menu()->clearHistory(); }, false);
        co_await confirming;
        break;
    }
    // Neither row leads to an action here; muting is done by onMute above.
    case ImConversationMenuRow::directOnly:
    case ImConversationMenuRow::mute:
        break;
    }
}

QCoro::Task<> ImChatPage::openMessageTtlSheet()
{
    const auto self = navigation::ownerGuard(this);
    const std::optional<ImConversation> record = m_session->view().conversation;
    // Without a loaded record the sheet starts from 0 seconds.
    auto choosing = showImMessageTtlSheet(this, record ? record->messageTtlSeconds : 0);
    const std::optional<qint64> seconds = co_await choosing;
    // An empty optional means no time was chosen. A chosen 0 is a value like any other and is
    // applied.
    if (!seconds || !self)
        co_return;
    // Applied also when it equals the current time.
    auto setting = m_session->menu()->setMessageTtl(*seconds);
    const ImChatMenuOutcome outcome = co_await setting;
    if (self)
        kit::showPlainNotice(this, outcome.notice);
}

namespace {

// Adapts an operation that returns an outcome to the plain task that ConfirmedAction::call has to
// return. Both parameters are taken by value, so the function and the shared outcome live in this
// frame until the operation ends.
QCoro::Task<> runInto(std::function<QCoro::Task<ImChatMenuOutcome>()> operation,
                      std::shared_ptr<ImChatMenuOutcome> outcome)
{
    auto running = operation();
    *outcome = co_await running;
}

} // namespace

// The outcome travels around kit::runConfirmedAction rather than through it: call writes it by way
// of runInto, and afterSuccess reads it. Both lambdas share one object, so the order call, then
// afterSuccess, is what gives the notice and the closing their values.
QCoro::Task<> ImChatPage::confirmThen(QString title, QString text, QString confirmLabel, bool destructive,
                                      std::function<QCoro::Task<ImChatMenuOutcome>()> operation, bool closeAfter)
{
    auto outcome = std::make_shared<ImChatMenuOutcome>();
    kit::ConfirmedAction action;
    action.title = std::move(title);
    action.text = std::move(text);
    action.confirmLabel = std::move(confirmLabel);
    action.destructive = destructive;
    // The lambda is not mutable, so each call passes runInto a copy of the operation and the
    // stored one stays usable.
    action.call = [operation = std::move(operation), outcome] { return runInto(operation, outcome); };
    action.afterSuccess = [this, outcome, closeAfter] {
        if (!outcome->notice.isEmpty())
            kit::showPlainNotice(this, outcome->notice);
        // Closing needs both flags: an operation that ended without `done` may still show its
        // notice, but the screen stays. The notice comes first, while this page is still on the
        // navigator.
        if (outcome->done && closeAfter)
            closeScreen();
    };
    auto confirming = kit::runConfirmedAction(this, scope().container(), std::move(action));
    co_await confirming;
}

void ImChatPage::openSearch()
{
    openSubpage(QStringLiteral("search"));
}

void ImChatPage::openSubpage(const QString &subpage)
{
    // Does nothing once the page is no longer open, so a late choice cannot push a subpage over
    // another screen. The title goes along in the location.
    if (isOpen())
        kit::pushLocation(this, imChatSubpageLocation(m_session->conversationIdText(), subpage, m_session->routeTitle()));
}

void ImChatPage::closeScreen()
{
    // A page outside any navigator has nothing to pop, and the call then does nothing.
    if (auto *navigator = navigation::Navigator::of(this))
        navigator->pop();
}

} // namespace velmora::im
