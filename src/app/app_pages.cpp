#include "app/app_pages.h"

#include "app/main_shell_navigation.h"

#include "core/log/log.h"
#include "core/navigation/app_router.h"
#include "core/navigation/route_args/im_route_args.h"
#include "design_system/components/app_top_bar.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/theme_button.h"
#include "design_system/theme/app_theme.h"
#include "features/auth/pages/auth_pages.h"
#include "features/im/call_screen/im_rtc_call_pages.h"
#include "features/im/chat/im_chat_pages.h"
#include "features/im/friends/im_friend_pages.h"
#include "features/im/groups/im_group_pages.h"
#include "features/im/qr/im_qr_pages.h"
#include "features/im/workspace/im_workspace_pages.h"
#include "features/meeting/in_call/meeting_in_call_pages.h"
#include "features/meeting/lobby/meeting_lobby_pages.h"
#include "features/meeting/lobby/meeting_start_options_sheet.h"
#include "features/settings/settings_pages.h"
#include "features/splash/splash_pages.h"
#include "features/workspace/contracts/contract_pages.h"
#include "features/workspace/finance/finance_pages.h"
#include "features/workspace/home/home_pages.h"
#include "features/workspace/negotiations/negotiation_pages.h"
#include "features/workspace/profile/profile_pages.h"
#include "features/workspace/side_pages.h"

#include <QVBoxLayout>

namespace velmora::app {

RouteStandInPage::RouteStandInPage(state::ProviderContainer &container, const QString &routeName, QWidget *parent)
    : Page(container, parent)
    , m_routeName(routeName)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new design::AppTopBar(routeName, {}, this));
    auto *name = new design::StyledLabel(routeName, design::currentTheme().text.titleMedium, this);
    name->setAlignment(Qt::AlignCenter);
    // Equal stretches above and below share the spare height, which keeps the name midway under
    // the bar.
    layout->addStretch(1);
    layout->addWidget(name);
    layout->addStretch(1);
}

InvalidCallParametersPage::InvalidCallParametersPage(state::ProviderContainer &container, QWidget *parent)
    : Page(container, parent)
{
    // The margins stay at the style's default here, unlike on the two pages that carry a top bar,
    // where the bar has to reach the edges.
    auto *layout = new QVBoxLayout(this);
    auto *text = new design::StyledLabel(QString::fromUtf16(im::kImRtcCallInvalidParametersText),
                                         design::currentTheme().text.bodyMedium, this);
    text->setAlignment(Qt::AlignCenter);
    layout->addStretch(1);
    layout->addWidget(text);
    layout->addStretch(1);
}

RouteErrorPage::RouteErrorPage(state::ProviderContainer &container, const QString &error, QWidget *parent)
    : Page(container, parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new design::AppTopBar(QStringLiteral("Page Not Found"), {}, this));
    auto *text = new design::StyledLabel(error, design::currentTheme().text.bodyMedium, this);
    text->setAlignment(Qt::AlignCenter);
    auto *home = new design::ThemeButton(design::ButtonVariant::filled, QStringLiteral("Home"), this);
    // The navigator is looked up at the click and not while building, because the factory below
    // creates this page without a parent. Without a navigator the click does nothing.
    connect(home, &QAbstractButton::clicked, this, [this] {
        if (auto *navigator = navigation::Navigator::of(this))
            navigator->go(QStringLiteral("/"));
    });
    layout->addStretch(1);
    layout->addWidget(text);
    // The alignment keeps the button at its preferred width; without it the layout could stretch
    // it across the page.
    layout->addWidget(home, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

void registerFeaturePages(navigation::PageRegistry &registry)
{
    // Each feature adds its pages here as it lands.
    splash::registerSplashPages(registry);
    auth::registerAuthPages(registry);
    settings::registerSettingsPages(registry);
    im::registerImChatPages(registry);
    im::registerImWorkspacePages(registry);
    im::registerImQrPages(registry);
    im::registerImFriendPages(registry);
    im::registerImGroupPages(registry);
    im::registerImRtcCallPages(registry);
    // The app layer joins the home pages to the shell's navigation here, by passing the function
    // in.
    workspace::registerHomePages(registry, &MainShellNavigation::push);
    workspace::registerFinancePages(registry);
    workspace::registerContractPages(registry);
    meeting::registerMeetingLobbyPages(registry);
    meeting::registerMeetingInCallPages(registry);
    workspace::registerProfilePages(registry);
    workspace::registerSidePages(registry);
    // Likewise, the negotiation pages get the meeting feature's options sheet as a function.
    workspace::registerNegotiationPages(registry, &meeting::showMeetingStartOptionsSheet);
}

navigation::NavigatorView::PageFactory makeAppPageFactory(state::ProviderContainer &container,
                                                          std::shared_ptr<const navigation::PageRegistry> registry)
{
    // The container is held by reference and must outlive the factory. The registry is shared and
    // searched on each call, so builders added after the factory was made are found too.
    return [&container, registry](const navigation::RouteEntry &entry) -> navigation::Page * {
        if (!entry.isMatched())
            return new RouteErrorPage(container, entry.error);
        const navigation::RouteMatch &match = entry.match;
        // The pointer form of any_cast gives null for other argument types instead of throwing.
        // This test comes before the registry, so a builder registered for the call route is not
        // run with invalid arguments.
        if (std::any_cast<im::ImRtcCallInvalidRouteArgs>(&match.args))
            return new InvalidCallParametersPage(container);
        if (const auto builder = registry ? registry->find(match.name) : navigation::PageRegistry::Builder()) {
            if (navigation::Page *page = builder(match, container))
                return page;
            log::write(u"router", u"pageBuilderGaveNoPage", {{QStringLiteral("route"), match.name}});
        }
        return new RouteStandInPage(container, match.name);
    };
}

} // namespace velmora::app
