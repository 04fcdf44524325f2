#pragma once

#include "core/navigation/navigator.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QStackedLayout;

namespace velmora::navigation {

class AppRouter;
class Page;
struct RouteEntry;

// Shows the router's stack: one page per entry, the top one visible, the ones below kept alive (their
// state survives until they are popped). Pages are transparent, so whatever lies under the view (the
// root canvas) shows through. A page leaving the stack is closed at once (its subscriptions end and
// its owner guards turn false) and deleted on the next turn.
class NavigatorView : public QWidget, public Navigator
{
    Q_OBJECT
public:
    // Builds the page of one entry; the view takes ownership.
    using PageFactory = std::function<Page *(const RouteEntry &entry)>;

    NavigatorView(AppRouter &router, PageFactory factory, QWidget *parent = nullptr);
    ~NavigatorView() override;

    AppRouter *router() const;
    Page *currentPage() const;
    // The open pages, bottom first.
    QList<Page *> pages() const;

    // Navigator
    bool canPop() const override;
    void pop() override;
    void go(const QString &location) override;

    // The router of the nearest navigator view above `widget`; null when there is none.
    static AppRouter *routerOf(const QWidget *widget);

Q_SIGNALS:
    // The visible page has changed.
    void currentPageChanged(Page *page);

private:
    void sync();

    struct Shown
    {
        quint64 entryId;
        QPointer<Page> page;
    };

    QPointer<AppRouter> m_router;
    PageFactory m_factory;
    QStackedLayout *m_layout;
    std::vector<Shown> m_shown;
};

} // namespace velmora::navigation
