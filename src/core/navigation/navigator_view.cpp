/*
 * Keeps a stack of page widgets in step with the router's entries. Navigation calls on the view go
 * to the router; its stackChanged signal then brings control back to sync(), which closes pages
 * that left, builds new ones and raises the top one. Entry ids tie pages to entries, so a page
 * survives as long as its id stays in the stack. The router is held weakly, and without it the
 * navigation calls do nothing.
 */
#include "core/navigation/navigator_view.h"

#include "core/navigation/app_router.h"
#include "core/navigation/page.h"

#include <QStackedLayout>

#include <algorithm>

namespace velmora::navigation {

NavigatorView::NavigatorView(AppRouter &router, PageFactory factory, QWidget *parent)
    : QWidget(parent)
    , m_router(&router)
    , m_factory(std::move(factory))
    , m_layout(new QStackedLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    connect(&router, &AppRouter::stackChanged, this, &NavigatorView::sync);
    // The router may already hold entries, and no signal will announce them, so the first pages
    // are built here.
    sync();
}

NavigatorView::~NavigatorView()
{
    // Pages are children that QWidget's destructor deletes later; closing them first ends their
    // subscriptions while this view is still whole.
    for (const Shown &shown : m_shown) {
        if (shown.page)
            shown.page->closePage();
    }
}

AppRouter *NavigatorView::router() const
{
    return m_router;
}

Page *NavigatorView::currentPage() const
{
    return m_shown.empty() ? nullptr : m_shown.back().page.data();
}

QList<Page *> NavigatorView::pages() const
{
    QList<Page *> result;
    for (const Shown &shown : m_shown) {
        if (shown.page)
            result.append(shown.page);
    }
    return result;
}

bool NavigatorView::canPop() const
{
    return m_router && m_router->canPop();
}

void NavigatorView::pop()
{
    if (m_router)
        m_router->pop();
}

void NavigatorView::go(const QString &location)
{
    if (m_router)
        m_router->go(location);
}

AppRouter *NavigatorView::routerOf(const QWidget *widget)
{
    for (auto *w = const_cast<QWidget *>(widget); w; w = w->parentWidget()) {
        if (auto *view = qobject_cast<NavigatorView *>(w))
            return view->router();
    }
    return nullptr;
}

// Going from entries 1, 2, 3 to 1, 4 closes pages 2 and 3, reuses page 1 and builds page 4.
void NavigatorView::sync()
{
    if (!m_router)
        return;
    const std::vector<const RouteEntry *> entries = m_router->entries();
    auto inStack = [&entries](quint64 id) {
        return std::any_of(entries.begin(), entries.end(), [id](const RouteEntry *e) { return e->id == id; });
    };

    // Pages that left the stack: closed now, deleted on the next turn (the navigation may have come
    // from inside one of them).
    std::vector<Shown> kept;
    for (Shown &shown : m_shown) {
        if (inStack(shown.entryId)) {
            kept.push_back(shown);
            continue;
        }
        // The weak pointer is null for a blank entry or a page already destroyed elsewhere; there
        // is nothing to close then.
        if (Page *page = shown.page) {
            page->closePage();
            m_layout->removeWidget(page);
            page->hide();
            page->deleteLater();
        }
    }

    // The new stack, in order; pages of entries already shown stay as they are.
    std::vector<Shown> next;
    for (const RouteEntry *entry : entries) {
        const auto existing = std::find_if(kept.begin(), kept.end(),
                                           [entry](const Shown &s) { return s.entryId == entry->id; });
        if (existing != kept.end()) {
            next.push_back(*existing);
            continue;
        }
        Page *page = m_factory(*entry);
        if (!page) {
            next.push_back({entry->id, nullptr}); // a factory that built nothing leaves the entry blank
            continue;
        }
        page->setParent(this);
        page->setObjectName(entry->isMatched() ? entry->match.pageKey : entry->location);
        page->setProperty("routeName", entry->name());
        page->setProperty("routeLocation", entry->location);
        m_layout->addWidget(page);
        next.push_back({entry->id, page});
    }
    // Read before m_shown is replaced. A page removed above still exists until its deferred
    // deletion, so comparing it with the new top is sound.
    Page *before = currentPage();
    m_shown = std::move(next);

    Page *top = currentPage();
    if (top) {
        m_layout->setCurrentWidget(top);
        if (isVisible())
            top->setFocus(Qt::OtherFocusReason);
    }
    if (top != before)
        Q_EMIT currentPageChanged(top);
}

} // namespace velmora::navigation
