/*
 * Shows a bottom bar that is replaced, not updated, when the selection or the unread total
 * changes. Both values live in the page and rebuildBar passes them to the new bar, so they must be
 * set before it is called. Taps and changes of the conversation list lead there; a tap on a place
 * other than home also pushes its route.
 */
#include "app/home_stand_in_page.h"

#include "app/main_shell_navigation.h"
#include "core/state/deferred_updates.h"
#include "design_system/components/app_bottom_nav_bar.h"
#include "design_system/components/app_top_bar.h"
#include "design_system/components/im_chrome_app_bottom_nav.h"
#include "design_system/components/styled_label.h"
#include "design_system/theme/app_theme.h"
#include "features/im/application/im_conversations_notifier.h"

#include <QPointer>
#include <QVBoxLayout>

#include <array>

using namespace Qt::StringLiterals;

namespace velmora::app {
namespace {

// The places of the bar after home, in order.
const std::array<QString, 5> kPlaces = {u"/"_s, u"/matching"_s, u"/im"_s, u"/meeting"_s, u"/evidence"_s};

} // namespace

HomeStandInPage::HomeStandInPage(state::ProviderContainer &container, QWidget *parent)
    : Page(container, parent)
{
    setObjectName(u"HomeStandInPage"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new design::AppTopBar(u"home"_s, {}, this));
    auto *name = new design::StyledLabel(u"home"_s, design::currentTheme().text.titleMedium, this);
    name->setAlignment(Qt::AlignCenter);
    layout->addStretch(1);
    layout->addWidget(name);
    layout->addStretch(1);
    m_barSlot = new QWidget(this);
    auto *slot = new QVBoxLayout(m_barSlot);
    slot->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_barSlot);
    // Needed even though the listener below fires at once: a first total of 0 equals m_unread and
    // builds no bar.
    rebuildBar();

    scope().listen(
        im::imConversationsProvider,
        [self = QPointer<HomeStandInPage>(this)](const state::AsyncValue<QList<im::ImConversation>> &value) {
            // The total is taken when the list changes but compared when the deferred update runs,
            // by which time the page may be closed or gone. An equal total is skipped, since the
            // new bar would look the same.
            state::scheduleSafeProviderUiUpdate([self, total = design::imTotalUnread(value)] {
                if (!self || !self->isOpen() || self->m_unread == total)
                    return;
                self->m_unread = total;
                self->rebuildBar();
            });
        },
        {.fireImmediately = true});
}

void HomeStandInPage::rebuildBar()
{
    if (m_bar) {
        // Called from the old bar's own tap: it goes after the event.
        m_bar->hide();
        m_bar->deleteLater();
    }
    m_bar = new design::AppBottomNavBar(
        m_selected,
        [this](int index) {
            m_selected = index;
            rebuildBar();
            // Home, index 0, is this page and opens nothing; index 3, for example, pushes
            // "/meeting".
            if (index > 0 && index < int(kPlaces.size()))
                MainShellNavigation::push(this, kPlaces[size_t(index)]);
        },
        m_unread, m_barSlot);
    m_bar->setObjectName(u"homeBottomNav"_s);
    m_barSlot->layout()->addWidget(m_bar);
}

} // namespace velmora::app
