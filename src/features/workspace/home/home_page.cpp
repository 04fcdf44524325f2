#include "features/workspace/home/home_page.h"

#include "core/async/delay.h"
#include "design_system/components/app_bottom_nav_bar.h"
#include "design_system/components/im_chrome_app_bottom_nav.h"
#include "design_system/components/pull_to_refresh.h"
#include "features/im/application/im_conversations_notifier.h"
#include "features/workspace/home/home_finance_kline_preview.h"
#include "features/workspace/home/home_sample_data.h"
#include "features/workspace/home/home_sections.h"
#include "screen_kit/deferral.h"
#include "screen_kit/push_location.h"
#include "screen_kit/scroll_body.h"

#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::workspace {

HomePage::HomePage(state::ProviderContainer &container, MainPlaceOpener openMainPlace, QWidget *parent)
    : WorkspacePage(container, parent)
    , m_openMainPlace(std::move(openMainPlace))
{
    setObjectName(u"HomePage"_s);
    const HomePush pushTo = [this](const QString &location) { push(location); };

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(createHomeHeader(texts(), pushTo, this));

    // The backdrop lies behind the scroll area only.
    auto *body = new QWidget(this);
    auto *stack = new QStackedLayout(body);
    stack->setStackingMode(QStackedLayout::StackAll);
    auto *content = new QWidget;
    auto *sections = new QVBoxLayout(content);
    sections->setContentsMargins(16, 8, 16, 32); // the end clears the bottom navigation
    sections->setSpacing(20);
    m_kline = new HomeFinanceKlinePreview(texts(), [pushTo] { pushTo(u"/finance"_s); }, content);
    m_kline->setObjectName(u"homeKline"_s);
    sections->addWidget(m_kline);
    sections->addWidget(createHomeFinanceNewsSection(texts(), pushTo));
    sections->addWidget(createFinanceQuickStrip(texts(), pushTo));
    sections->addWidget(createMeetingHubBanner(texts(), pushTo));
    sections->addWidget(createHomeOverviewListSection(texts(), pushTo));
    sections->addWidget(createRecentNegotiationsSection(texts(), pushTo));
    sections->addWidget(createContractProgressSection(texts(), pushTo));
    sections->addWidget(createHomeAttestationFooter(texts()));
    sections->addStretch(1);

    m_scroll = kit::scrollBody(content);
    m_scroll->setObjectName(u"homeScroll"_s);
    m_pull = new design::PullToRefresh(m_scroll, []() -> QCoro::Task<> { co_await async::delay(kRefreshDuration); });
    stack->addWidget(m_scroll);
    stack->addWidget(new HomeDotBackdrop(body));
    stack->setCurrentWidget(m_scroll);
    m_scroll->raise();
    layout->addWidget(body, 1);

    m_barSlot = new QWidget(this);
    auto *slot = new QVBoxLayout(m_barSlot);
    slot->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_barSlot);
    rebuildBar();

    // The badge: the conversation list's unread total, applied a turn later and only when it changed.
    scope().listen(
        im::imConversationsProvider,
        [this](const state::AsyncValue<QList<im::ImConversation>> &value) {
            kit::defer(this, [this, total = design::imTotalUnread(value)] { showUnreadTotal(total); });
        },
        {.fireImmediately = true});
}

void HomePage::showUnreadTotal(int total)
{
    if (total == m_unread)
        return;
    m_unread = total;
    rebuildBar();
}

void HomePage::_onNavTap(int index)
{
    m_selected = index;
    rebuildBar();
    if (index > 0 && m_openMainPlace)
        m_openMainPlace(this, homeNavLocation(index));
}

void HomePage::rebuildBar()
{
    if (m_bar) {
        // Possibly called from the old bar's own tap: it goes after the event.
        m_bar->hide();
        m_bar->deleteLater();
    }
    m_bar = new design::AppBottomNavBar(m_selected, [this](int index) { _onNavTap(index); }, m_unread, m_barSlot);
    m_bar->setObjectName(u"homeBottomNav"_s);
    m_barSlot->layout()->addWidget(m_bar);
}

void HomePage::push(const QString &location)
{
    if (isOpen())
        kit::pushLocation(this, location);
}

} // namespace velmora::workspace
