/*
 * Sends a friend request to the login id that the page is opened with. The caption, the warning
 * and the state of the buttons are derived in one place from three inputs: that login id, the
 * viewer's own user name and whether a send is running; code that changes one of them calls
 * refresh() afterwards. Sending turns the login id into a target, makes the request, has the two
 * request lists invalidated and pops the page. A failure leaves the page open for another try.
 */
#include "features/im/friends/im_friend_add_landing_page.h"

#include "features/im/friends/im_friend_rules.h"
#include "features/im/friends/im_friend_widgets.h"

#include "core/async/fire_and_forget.h"
#include "core/navigation/app_router.h"
#include "core/navigation/navigator_view.h"
#include "core/state/container_deferral.h"
#include "design_system/components/app_top_bar.h"
#include "design_system/components/busy_button.h"
#include "design_system/components/page_scaffold.h"
#include "design_system/components/selectable_text.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/theme_button.h"
#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"
#include "features/auth/application/auth_profile.h"
#include "features/im/application/im_state_providers.h"
#include "features/im/data/im_repository.h"
#include "screen_kit/failure_texts.h"
#include "screen_kit/notices.h"

#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::im {

ImFriendAddLandingPage::ImFriendAddLandingPage(state::ProviderContainer &container, QString loginId, QWidget *parent)
    : Page(container, parent)
    , m_container(container)
    , m_loginId(std::move(loginId))
{
    setObjectName(u"ImFriendAddLandingPage"_s);
    const design::AppTheme &theme = design::currentTheme();

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 16, 0, 24);
    column->setSpacing(8);
    m_caption = new design::StyledLabel(QString(), theme.text.bodyMedium.withColor(QColor(design::tokens::kCaption)));
    m_caption->setObjectName(u"targetCaption"_s);
    column->addWidget(m_caption);
    m_target = new design::SelectableText;
    m_target->setObjectName(u"targetText"_s);
    // The login id does not change after construction, so this text is set once; refresh()
    // rewrites only the caption above it.
    m_target->setContent(target().isEmpty() ? u"—"_s : target(), theme.text.titleLarge.withWeight(700));
    column->addWidget(m_target);
    column->addSpacing(12);
    column->addWidget(new design::StyledLabel(u"申请备注"_s, theme.text.labelLarge.withColor(QColor(design::tokens::kCaption))));
    m_remark = new QLineEdit(u"扫一扫添加"_s);
    m_remark->setObjectName(u"remarkField"_s);
    column->addWidget(imFriendLineField(m_remark, QString(), std::nullopt));
    m_selfWarning = new design::StyledLabel(u"不能添加自己为好友。"_s, theme.text.bodyMedium.withColor(theme.colors.error));
    m_selfWarning->setObjectName(u"selfWarning"_s);
    column->addWidget(m_selfWarning);
    column->addStretch(1);
    m_send = new design::BusyButton(design::ButtonVariant::filled, u"发送好友申请"_s);
    m_send->setObjectName(u"sendButton"_s);
    connect(m_send, &QAbstractButton::clicked, this, [this] { async::fireAndForget(_send(), "im_friends"); });
    column->addWidget(m_send);
    m_cancel = new design::ThemeButton(design::ButtonVariant::text, u"取消"_s);
    m_cancel->setObjectName(u"cancelButton"_s);
    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        // Without a router around the page the click does nothing.
        if (navigation::AppRouter *router = navigation::NavigatorView::routerOf(this))
            router->pop();
    });
    column->addWidget(m_cancel);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new design::PageScaffold(new design::AppTopBar(u"添加好友"_s), body));

    // The first call comes at once and makes the initial refresh(), so the widgets it touches have
    // to be created above. Later profile changes repeat the comparison with the target.
    scope().listen(
        auth::authProfileProvider,
        [this](const state::AsyncValue<std::optional<auth::AuthUser>> &profile) {
            // Two levels can be empty: no profile value yet, or a value without a user. Both give
            // an empty own name, which refresh() treats as unknown.
            const std::optional<auth::AuthUser> *user = profile.valueOrNull();
            m_ownUserName = user && user->has_value() ? (*user)->userName.trimmed() : QString();
            refresh();
        },
        {.fireImmediately = true});
}

void ImFriendAddLandingPage::refresh()
{
    const bool hasTarget = !target().isEmpty();
    // Without the empty test, an unknown own name and a link without a login id would count as
    // equal. The comparison is exact after trimming: " anna " in the link matches the user name
    // "anna", but "Anna" does not.
    const bool self = !m_ownUserName.isEmpty() && m_ownUserName == target();
    m_caption->setText(hasTarget ? u"对方登录账号"_s : u"链接缺少对方登录账号"_s);
    // The remark stays editable during a send; only the two buttons follow m_busy.
    m_remark->setEnabled(hasTarget && !self);
    m_selfWarning->setVisible(self);
    // Disabling the button for the length of a send keeps a second click from starting another
    // request.
    m_send->setEnabled(hasTarget && !self && !m_busy);
    m_send->setBusy(m_busy);
    m_cancel->setEnabled(!m_busy);
}

QCoro::Task<> ImFriendAddLandingPage::_send()
{
    // An id that gives no target ends here, before m_busy is set, so there is no busy state to
    // undo.
    const std::optional<ImFriendTarget> friendTarget = imFriendTarget(m_loginId);
    if (!friendTarget) {
        kit::showNotice(this, u"无效的账号"_s);
        co_return;
    }
    m_busy = true;
    refresh();
    // The refresh after a send runs once this page has closed itself: it holds the container, not the page.
    state::ProviderContainer &container = m_container;
    QPointer<QWidget> window(this->window());
    // Tells after the wait whether the page still exists; its members may be used below only while
    // it does.
    auto self = navigation::ownerGuard(this);
    try {
        const ImRepository repository = container.read(imRepositoryProvider);
        // The remark is read when the request starts, so typing during the wait does not alter
        // what is sent.
        co_await repository.sendFriendRequest(m_remark->text(), friendTarget->loginId, friendTarget->publicUserNo);
        if (!self)
            co_return;
        if (window)
            state::defer(container, [](state::ProviderContainer &c) {
                c.invalidate(imFriendRequestsProvider);
                c.invalidate(imSentFriendRequestsProvider);
            });
        kit::showNotice(this, u"好友申请已发送"_s);
        if (navigation::AppRouter *router = navigation::NavigatorView::routerOf(this))
            router->pop();
    } catch (...) {
        // Request failures and the repository's own ImArgumentError both end here.
        if (self)
            kit::showNotice(this, u"发送失败："_s + kit::serviceTextOrStatus(std::current_exception()));
    }
    // Asked again because the pop above may have ended the page. If the page is still there, for
    // example after a failure, the buttons are released.
    if (self) {
        m_busy = false;
        refresh();
    }
}

} // namespace velmora::im
