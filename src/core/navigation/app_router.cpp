/*
 * Keeps a stack of resolved pages and lets a coroutine wait for the result of a page it opened.
 * Each navigation first resolves its location into a slot, then changes the stack, completes the
 * slots that left it, and last reports through didChange. The constructor puts in the first page
 * and pop refuses to remove the last one, so the stack is not empty between calls and current()
 * can read its back unchecked.
 */
#include "core/navigation/app_router.h"

#include "core/async/one_shot_result.h"

#include <QCoreApplication>

#include <algorithm>
#include <coroutine>
#include <optional>

namespace velmora::navigation {
using Completion = async::OneShotResult<std::any>;

// A stack page together with the completion that a waiting push listens on. The stack holds slots
// by unique_ptr, so an entry keeps its address when the vector grows.
struct AppRouter::Slot
{
    RouteEntry entry;
    std::shared_ptr<Completion> completion = std::make_shared<Completion>();
};

AppRouter::AppRouter(RouteResolver resolver, const QString &initialLocation, QObject *parent)
    : QObject(parent)
    , m_resolver(std::move(resolver))
{
    m_entries.push_back(resolveSlot(initialLocation, {}, false));
}

AppRouter::~AppRouter()
{
    // Waiting pushes end with no result.
    auto entries = std::move(m_entries);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        (*it)->completion->complete({});
}

std::unique_ptr<AppRouter::Slot> AppRouter::makeSlot(const RouteResolution &resolution, bool pushed)
{
    auto slot = std::make_unique<Slot>();
    slot->entry.id = m_nextId++;
    slot->entry.kind = resolution.kind;
    slot->entry.match = resolution.match;
    // A match carries its own location; an error screen has no match to take it from, so it shows
    // the resolution's.
    slot->entry.location = resolution.isMatched() ? resolution.match.location : resolution.location;
    slot->entry.error = resolution.error;
    slot->entry.pushed = pushed;
    return slot;
}

std::unique_ptr<AppRouter::Slot> AppRouter::resolveSlot(const QString &location, const std::any &extra, bool pushed)
{
    return makeSlot(m_resolver.resolve(location, extra), pushed);
}

void AppRouter::finish(std::unique_ptr<Slot> slot, std::any result)
{
    slot->completion->complete(std::move(result));
}

void AppRouter::go(const QString &location, std::any extra)
{
    replaceStack(resolveSlot(location, extra, false));
}

QCoro::Task<std::any> AppRouter::push(const QString &location, std::any extra)
{
    auto slot = resolveSlot(location, extra, true);
    // The awaiter is taken while `slot` still owns the page, since the move below leaves it null.
    // It also exists before didChange, whose listeners may already pop the page.
    auto awaiter = Completion::wait(slot->completion);
    m_entries.push_back(std::move(slot));
    didChange(true);
    co_return co_await awaiter;
}

void AppRouter::pushReplacement(const QString &location, std::any extra)
{
    auto slot = resolveSlot(location, extra, true);
    auto replaced = std::move(m_entries.back());
    // The depth stays the same: with pages A and B, replacing B by C gives A and C.
    m_entries.back() = std::move(slot);
    finish(std::move(replaced), {});
    didChange(true);
}

bool AppRouter::pop(std::any result)
{
    if (!canPop())
        return false;
    auto top = std::move(m_entries.back());
    m_entries.pop_back();
    finish(std::move(top), std::move(result));
    // Observers hear only of pages put on top, so a pop emits just stackChanged.
    didChange(false);
    return true;
}

void AppRouter::refresh()
{
    const RouteEntry &top = current();
    if (!top.isMatched())
        return;
    const RouteResolution resolution = m_resolver.resolve(top.match.location, top.match.extra);
    // No redirect and still a match: the stack stays as it is, pages below included. A redirect or
    // an error replaces all of it.
    if (resolution.redirectChain.isEmpty() && resolution.isMatched())
        return;
    // Builds the slot from the resolution at hand, so the resolver does not run twice.
    replaceStack(makeSlot(resolution, false));
}

void AppRouter::replaceStack(std::unique_ptr<Slot> slot)
{
    auto old = std::move(m_entries);
    m_entries.clear();
    m_entries.push_back(std::move(slot));
    // Completes from the top page down, after the new page is in place.
    for (auto it = old.rbegin(); it != old.rend(); ++it)
        finish(std::move(*it), {});
    didChange(true);
}

const RouteEntry &AppRouter::current() const
{
    return m_entries.back()->entry;
}

QString AppRouter::currentPath() const
{
    const RouteEntry &top = current();
    // An error screen has no matched path, so it is parsed from the location.
    return top.isMatched() ? top.match.path : RouteLocation::parse(top.location).path;
}

// The pointers refer into the stack and hold only while their pages stay on it.
std::vector<const RouteEntry *> AppRouter::entries() const
{
    std::vector<const RouteEntry *> result;
    result.reserve(m_entries.size());
    for (const auto &slot : m_entries)
        result.push_back(&slot->entry);
    return result;
}

void AppRouter::addObserver(RouteObserver *observer)
{
    if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void AppRouter::removeObserver(RouteObserver *observer)
{
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

void AppRouter::didChange(bool notifyPush)
{
    Q_EMIT stackChanged();
    if (!notifyPush || m_observers.empty())
        return;
    // Copies: an observer may navigate, which changes the stack and the observer list.
    const RouteEntry route = current();
    std::optional<RouteEntry> previous;
    if (m_entries.size() > 1)
        previous = m_entries[m_entries.size() - 2]->entry;
    const auto observers = m_observers;
    for (RouteObserver *observer : observers)
        observer->didPush(*this, route, previous ? &*previous : nullptr);
}

} // namespace velmora::navigation
