/*
 * Shows a group invitation and joins the group on request. Both ids are checked by
 * isValidInvitation, which decides the text shown, whether the join button can be enabled and
 * whether _join goes on to the service. _join locks both buttons through setBusy, waits for the
 * service, refreshes the conversation data and then moves to the chat. The page may disappear
 * during that wait, so the code after it works on local copies and guards.
 */
#include "features/im/groups/im_group_join_landing_page.h"

#include "features/im/friends/im_friend_rules.h"
#include "features/im/workspace/im_workspace_chat_rules.h"

#include "core/async/fire_and_forget.h"
#include "core/navigation/app_router.h"
#include "core/navigation/navigator_view.h"
#include "core/state/container_deferral.h"
#include "design_system/components/app_top_bar.h"
#include "design_system/components/busy_button.h"
#include "design_system/components/page_scaffold.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/theme_button.h"
#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"
#include "features/im/application/im_conversations_notifier.h"
#include "features/im/application/im_list_refresh.h"
#include "features/im/application/im_state_providers.h"
#include "features/im/data/im_repository.h"
#include "screen_kit/failure_texts.h"
#include "screen_kit/notices.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::im {

ImGroupJoinLandingPage::ImGroupJoinLandingPage(state::ProviderContainer &container, qint64 conversationId,
                                               qint64 inviterUserId, QWidget *parent)
    : Page(container, parent)
    , m_container(container)
    , m_conversationId(conversationId)
    , m_inviterUserId(inviterUserId)
{
    setObjectName(u"ImGroupJoinLandingPage"_s);
    const design::AppTheme &theme = design::currentTheme();
    // Both ids must be at least 1; if either is not, the page shows only the explanation and the
    // way back to the messages.
    const bool valid = isValidInvitation();

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 16, 0, 24);
    column->setSpacing(8);
    auto *explanation = new design::StyledLabel(
        valid ? u"通过成员分享的链接加入本群。服务端应记录邀请人并下发 group_event 消息。"_s
              : u"链接参数不完整，请向分享者重新获取邀请。"_s,
        theme.text.bodyMedium.withColor(QColor(design::tokens::kCaption)));
    explanation->setObjectName(u"joinExplanation"_s);
    column->addWidget(explanation);
    if (valid) {
        column->addSpacing(8);
        auto *conversation = new design::StyledLabel(u"会话 #"_s + QString::number(m_conversationId), theme.text.bodyLarge);
        conversation->setObjectName(u"joinConversation"_s);
        column->addWidget(conversation);
        auto *inviter = new design::StyledLabel(u"邀请人用户 #"_s + QString::number(m_inviterUserId), theme.text.bodyLarge);
        inviter->setObjectName(u"joinInviter"_s);
        column->addWidget(inviter);
    }
    column->addStretch(1);
    m_join = new design::BusyButton(design::ButtonVariant::filled, u"加入群聊"_s);
    m_join->setObjectName(u"joinButton"_s);
    connect(m_join, &QAbstractButton::clicked, this, [this] { async::fireAndForget(_join(), "im_groups"); });
    column->addWidget(m_join);
    m_back = new design::ThemeButton(design::ButtonVariant::text, u"返回消息"_s);
    m_back->setObjectName(u"backToMessagesButton"_s);
    connect(m_back, &QAbstractButton::clicked, this, [this] {
        // The router is looked up at the click, not in the constructor, where the page need not
        // yet sit inside a navigator.
        if (navigation::AppRouter *router = navigation::NavigatorView::routerOf(this))
            router->go(u"/im"_s);
    });
    column->addWidget(m_back);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new design::PageScaffold(new design::AppTopBar(u"加入群聊"_s), body));
    // Sets the first enabled state of both buttons, so it has to come after they are created; with
    // an invalid link it leaves the join button disabled.
    setBusy(false);
}

// The join button is enabled only when idle and the link is valid, so the end of a request can
// never enable it for a broken link. Going back is blocked while a request runs.
void ImGroupJoinLandingPage::setBusy(bool busy)
{
    m_join->setBusy(busy);
    m_join->setEnabled(isValidInvitation() && !busy);
    m_back->setEnabled(!busy);
}

QCoro::Task<> ImGroupJoinLandingPage::_join()
{
    // Checked again although the button is disabled for such a link, because _join is public and
    // can be called without a click.
    if (!isValidInvitation()) {
        kit::showNotice(this, u"邀请链接无效"_s);
        co_return;
    }
    setBusy(true);
    // Copied to locals because the members are gone if the page is destroyed during the wait. The
    // window is watched apart from the page, as it may live on after the page was left.
    const qint64 conversationId = m_conversationId;
    state::ProviderContainer &container = m_container;
    QPointer<QWidget> window(this->window());
    auto self = navigation::ownerGuard(this);
    try {
        const ImRepository repository = container.read(imRepositoryProvider);
        co_await repository.joinGroupByInviteLink(conversationId, m_inviterUserId);
        // Runs even when the page is gone, since the join has already taken effect and the list
        // and the chat's messages are out of date. It is skipped only when the window is gone too.
        if (window) {
            state::defer(container, [](state::ProviderContainer &c) { imReloadConversationList(c); });
            container.invalidate(imMessagesProvider(conversationId));
        }
        // From here on the code uses this, so it stops if the page was destroyed during the wait.
        if (!self)
            co_return;
        // Shown before the navigation, which may remove this page.
        kit::showNotice(this, u"已加入群聊"_s);
        if (navigation::AppRouter *router = navigation::NavigatorView::routerOf(this))
            router->go(imChatLocation(conversationId, u"群聊"_s));
    } catch (...) {
        // With the page gone there is nowhere to report, so the failure is dropped.
        if (self)
            kit::showNotice(this, u"加入失败："_s + kit::serviceTextOrStatus(std::current_exception()));
    }
    // The guard is asked again because the navigation above may have destroyed the page. If the
    // page is still there, after a failure or when no router was found, its buttons become usable
    // again.
    if (self)
        setBusy(false);
}

} // namespace velmora::im
