/*
 * Wraps a bottom bar that is replaced, not updated: a changed unread count builds a new bar and
 * puts it in the old one's place in the layout.
 */
#include "design_system/components/im_chrome_app_bottom_nav.h"

#include "design_system/components/app_bottom_nav_bar.h"

#include <QVBoxLayout>

namespace velmora::design {

ImChromeAppBottomNav::ImChromeAppBottomNav(std::function<void(int)> onSelected, int selectedIndex, int unreadCount,
                                           QWidget *parent)
    : QWidget(parent)
    , m_onSelected(std::move(onSelected))
    , m_selected(selectedIndex)
    , m_unread(unreadCount)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Needs the layout created above, since rebuild puts the bar into layout().
    rebuild();
}

void ImChromeAppBottomNav::setUnreadCount(int unreadCount)
{
    if (unreadCount == m_unread)
        return;
    m_unread = unreadCount;
    rebuild();
}

void ImChromeAppBottomNav::rebuild()
{
    auto *next = new AppBottomNavBar(m_selected, m_onSelected, m_unread, NavigationBarLook::callChrome(), this);
    next->setObjectName(QStringLiteral("bar"));
    if (m_bar) {
        delete layout()->replaceWidget(m_bar, next); // the old bar's layout item is ours to delete
        // The old bar lives until the event loop deletes it, so it gives up its name to keep
        // lookups of "bar" on the new one. Deferred deletion also lets a call made from the old
        // bar's own handler return safely.
        m_bar->setObjectName(QString());
        m_bar->hide();
        m_bar->deleteLater();
    } else {
        layout()->addWidget(next);
    }
    next->show();
    m_bar = next;
}

} // namespace velmora::design
