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

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::workspace {
namespace {

// The bar's place of this page.
constexpr int kHomeIndex = 0;

} // namespace

HomePage::HomePage(state::ProviderContainer &container, MainPlaceOpener openMainPlace, QWidget *parent)
    : WorkspacePage(container, parent)
    , m_openMainPlace(std::move(openMainPlace))
{
    setObjectName(u"HomePage"_s);
    const HomePush pushTo = [this](const QString &location) { push(location); };

    m_barSlot = new QWidget(this);
    auto *slot = new QVBoxLayout(m_barSlot);
    slot->setContentsMargins(0, 0, 0, 0);
    // The column's end clears the bottom navigation.
    const PageFrame frame = setUpFrame({.header = createHomeHeader(texts(), pushTo, this),
                                        .margins = {16, 8, 16, 32},
                                        .spacing = 20,
                                        .backdrop = new HomeDotBackdrop,
                                        .bottomBar = m_barSlot});
    QVBoxLayout *sections = frame.column;
    m_kline = new HomeFinanceKlinePreview(texts(), [pushTo] { pushTo(u"/finance"_s); });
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

    m_scroll = frame.scroll;
    m_scroll->setObjectName(u"homeScroll"_s);
    m_pull = new design::PullToRefresh(m_scroll, []() -> QCoro::Task<> { co_await async::delay(kRefreshDuration); });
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
    // The place opens over the home page, whose bar goes on showing home: selected is where the user is,
    // which is home again when they come back.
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
    m_bar = new design::AppBottomNavBar(kHomeIndex, [this](int index) { _onNavTap(index); }, m_unread, m_barSlot);
    m_bar->setObjectName(u"homeBottomNav"_s);
    m_barSlot->layout()->addWidget(m_bar);
}

void HomePage::push(const QString &location)
{
    if (isOpen())
        kit::pushLocation(this, location);
}

} // namespace velmora::workspace
