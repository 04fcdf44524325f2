#pragma once

#include "core/navigation/route_resolver.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <any>
#include <memory>
#include <vector>

namespace velmora::navigation {

class AppRouter;

// One page on the router's stack: a matched route, or the error screen of a location that matched
// nothing or redirected too often.
struct RouteEntry
{
    quint64 id = 0; // unique for the life of the router
    RouteResolution::Kind kind = RouteResolution::Kind::matched;
    RouteMatch match;  // kind == matched
    QString location;  // the location this entry shows
    QString error;     // kind != matched
    bool pushed = false; // opened by push or push-replacement (not by go)

    bool isMatched() const { return kind == RouteResolution::Kind::matched; }
    // The route name; empty for an error screen.
    const QString &name() const { return match.name; }
};

// Told about navigations, after the stack has changed.
class RouteObserver
{
public:
    virtual ~RouteObserver() = default;
    // `route` was put on top of `previous` (null when it is the only entry).
    virtual void didPush(AppRouter &router, const RouteEntry &route, const RouteEntry *previous) = 0;
};

// The screen router: a stack of pages reached by location. Every navigation resolves its location
// (redirects included) before it changes the stack.
//
//     router.go("/im");                                   // the stack becomes that one page
//     std::any picked = co_await router.push("/im/scan"); // completes when the scan page is popped
//     router.pop(QString("42"));                          // ... with this result
//
// A page removed without being popped (by go, push-replacement or the router's end) completes its
// push with an empty result. Completions are delivered through the event loop, never from inside
// the call that removed the page.
class AppRouter : public QObject
{
    Q_OBJECT
public:
    AppRouter(RouteResolver resolver, const QString &initialLocation, QObject *parent = nullptr);
    ~AppRouter() override;

    // Replaces the whole stack with the location's page.
    void go(const QString &location, std::any extra = {});
    // Opens the location above the current page; completes with the pop result.
    QCoro::Task<std::any> push(const QString &location, std::any extra = {});
    // Opens the location in place of the current page.
    void pushReplacement(const QString &location, std::any extra = {});
    // Whether a page lies below the current one.
    bool canPop() const { return m_entries.size() > 1; }
    // Closes the current page with `result`; false (and nothing happens) when it is the only page.
    bool pop(std::any result = {});
    // Runs the redirect again on the current location; when it sends elsewhere, goes there.
    void refresh();

    const RouteEntry &current() const;
    // The current page's location with its query, and its path alone.
    QString currentLocation() const { return current().location; }
    QString currentPath() const;
    // The stack, bottom first.
    std::vector<const RouteEntry *> entries() const;
    int depth() const { return int(m_entries.size()); }

    const RouteResolver &resolver() const { return m_resolver; }

    // Observers are not owned and must outlive the router or remove themselves.
    void addObserver(RouteObserver *observer);
    void removeObserver(RouteObserver *observer);

Q_SIGNALS:
    // The stack has changed (after every navigation that changed it).
    void stackChanged();

private:
    struct Slot;

    std::unique_ptr<Slot> makeSlot(const RouteResolution &resolution, bool pushed);
    std::unique_ptr<Slot> resolveSlot(const QString &location, const std::any &extra, bool pushed);
    void finish(std::unique_ptr<Slot> slot, std::any result);
    // Makes `slot` the whole stack; the pages it replaces complete with no result.
    void replaceStack(std::unique_ptr<Slot> slot);
    void didChange(bool notifyPush);

    RouteResolver m_resolver;
    std::vector<std::unique_ptr<Slot>> m_entries;
    std::vector<RouteObserver *> m_observers;
    quint64 m_nextId = 1;
};

} // namespace velmora::navigation
