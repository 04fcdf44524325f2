#pragma once

#include "core/navigation/page.h"

namespace velmora::design {
class AppBottomNavBar;
}

namespace velmora::app {

// "/" until the home dashboard exists: the route's name in the middle and the main bottom navigation,
// whose IM place carries the unread total of the conversation list and opens "/im" (the other places
// open their own routes).
class HomeStandInPage : public navigation::Page
{
    Q_OBJECT
public:
    explicit HomeStandInPage(state::ProviderContainer &container, QWidget *parent = nullptr);

    design::AppBottomNavBar *bottomNav() const { return m_bar; }

private:
    void rebuildBar();

    int m_selected = 0;
    int m_unread = 0;
    design::AppBottomNavBar *m_bar = nullptr;
    QWidget *m_barSlot = nullptr;
};

} // namespace velmora::app
