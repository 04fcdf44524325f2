#pragma once

#include "features/workspace/kit/workspace_page.h"

#include <functional>

class QScrollArea;

namespace velmora::design {
class AppBottomNavBar;
class PullToRefresh;
}

namespace velmora::workspace {

class HomeFinanceKlinePreview;

// Opens a main place (matching, IM, meetings, evidence) from a view, without stacking it twice; the
// application hands in its main shell navigation.
using MainPlaceOpener = std::function<void(QWidget *context, const QString &location)>;

// The signed-in landing page at "/": the header, the dot backdrop under the pull-to-refresh column of
// sections (market preview, finance briefs, shortcuts, meeting banner, at a glance, recent negotiations,
// contract progress, attestation footer), and the main bottom navigation whose IM place carries the
// unread total of the conversation list. Every card and row pushes its fixed location. The navigation
// shows the place that is shown: home, also after the user comes back from a place it opened.
class HomePage : public WorkspacePage
{
    Q_OBJECT
public:
    HomePage(state::ProviderContainer &container, MainPlaceOpener openMainPlace, QWidget *parent = nullptr);

    static constexpr std::chrono::milliseconds kRefreshDuration{400};

    design::AppBottomNavBar *bottomNav() const { return m_bar; }
    QScrollArea *scrollArea() const { return m_scroll; }
    design::PullToRefresh *pullToRefresh() const { return m_pull; }
    HomeFinanceKlinePreview *klinePreview() const { return m_kline; }
    int unreadTotal() const { return m_unread; }

private:
    void _onNavTap(int index);
    void showUnreadTotal(int total);
    void rebuildBar();
    void push(const QString &location);

    MainPlaceOpener m_openMainPlace;
    int m_unread = 0;
    design::AppBottomNavBar *m_bar = nullptr;
    QWidget *m_barSlot = nullptr;
    QScrollArea *m_scroll = nullptr;
    design::PullToRefresh *m_pull = nullptr;
    HomeFinanceKlinePreview *m_kline = nullptr;
};

} // namespace velmora::workspace
