/*
 * Drives the dependency graph behind the providers: invalidation is pushed, rebuilding is pulled.
 * invalidate() marks its element dirty and those downstream only as possibly stale; ensureBuilt()
 * then brings the dependencies up to date first and reruns the build only if the element is dirty
 * by that point. A changed value goes through notifyChanged(), first to the listeners and then to
 * the dependents, which are invalidated in turn. Edges are raw pointers kept at both ends, so code
 * that drops one has to update both elements.
 */
#include "core/state/element.h"

#include "core/state/provider_container.h"
#include "core/async/one_shot_result.h"
#include "core/state/ref.h"

namespace velmora::state {

ElementBase::ElementBase(ProviderContainer &container, const ProviderBase &identity)
    : m_container(container)
    , m_identity(identity)
{
}

ElementBase::~ElementBase() = default;

void ElementBase::ensureBuilt()
{
    if (m_disposed)
        throw ProviderDisposedError();
    if (m_building)
        throw CyclicDependencyError();
    // Example: C watches B and B watches A. After A is invalidated, reading C asks B, which asks A
    // to rebuild; if A's new value equals the old one, neither B nor C rebuilds.
    if (!m_dirty && m_maybeStale) {
        // Rebuilding an invalidated dependency tells us (onDependencyChanged) if its value changed.
        m_maybeStale = false;
        const std::vector<ElementBase *> dependencies(m_dependencies.begin(), m_dependencies.end());
        for (ElementBase *dependency : dependencies) {
            if (m_dependencies.count(dependency) && !dependency->m_disposed)
                dependency->ensureBuilt();
        }
    }
    if (!m_dirty)
        return;
    // Cleared before the build runs, so that an invalidate() during the build leaves the element
    // dirty again.
    m_dirty = false;
    ++m_generation;
    // The old edges stay in place on the dependencies' side until finishDependencies(), so a
    // dependency that the new build watches again never looks unobserved in between. With old {A,
    // B} and new {B}, only A is released.
    m_staleDependencies.insert(m_dependencies.begin(), m_dependencies.end());
    m_dependencies.clear();
    m_building = true;
    try {
        runBuild(Ref(weak_from_this(), m_generation));
    } catch (...) {
        m_building = false;
        throw;
    }
    m_building = false;
}

void ElementBase::invalidate()
{
    if (m_disposed)
        return;
    ++m_generation;
    runDisposeCallbacks();
    m_dirty = true;
    markDependentsMaybeStale();
    if (isObserved())
        m_container.scheduleRebuild(*this);
}

void ElementBase::markDependentsMaybeStale()
{
    for (const auto &[dependent, kind] : m_dependents) {
        // A dependent that is already marked or dirty ends the walk, so a diamond-shaped graph is
        // not walked twice.
        if (!dependent->m_maybeStale && !dependent->m_dirty) {
            dependent->m_maybeStale = true;
            dependent->markDependentsMaybeStale();
        }
    }
}

void ElementBase::onDependencyChanged()
{
    // A synchronous build that is running reads its dependencies fresh; only later changes count.
    if (m_building)
        return;
    invalidate();
}

void ElementBase::dispose()
{
    if (m_disposed)
        return;
    // Set before the callbacks run, so a nested dispose() returns at once and a nested read
    // throws.
    m_disposed = true;
    ++m_generation;
    runDisposeCallbacks();
    // With every dependency moved to the stale set and none left as current, finishDependencies()
    // cuts all of them.
    m_staleDependencies.insert(m_dependencies.begin(), m_dependencies.end());
    m_dependencies.clear();
    finishDependencies();
    for (const auto &[dependent, kind] : m_dependents) {
        dependent->m_dependencies.erase(this);
        dependent->m_staleDependencies.erase(this);
    }
    m_dependents.clear();
    wakeSettleWaiters();
}

void ElementBase::wakeSettleWaiters()
{
    auto waiters = std::move(m_settleWaiters);
    m_settleWaiters.clear();
    for (std::coroutine_handle<> waiter : waiters)
        async::resumeLater(waiter);
}

void ElementBase::addDependency(ElementBase &dependency, DependencyKind kind)
{
    m_dependencies.insert(&dependency);
    // emplace() leaves an existing edge as it is: Value followed by Future stays Value, while
    // Future followed by Value must be raised by hand.
    const auto [edge, added] = dependency.m_dependents.emplace(this, kind);
    if (!added && kind == DependencyKind::Value)
        edge->second = DependencyKind::Value; // watching the value too wins

}

void ElementBase::addDisposeCallback(std::function<void()> callback)
{
    m_disposeCallbacks.push_back(std::move(callback));
}

void ElementBase::notifyChanged()
{
    notifyListeners();
    std::vector<ElementBase *> dependents;
    dependents.reserve(m_dependents.size());
    for (const auto &[dependent, kind] : m_dependents) {
        // A Future dependent may be awaiting this very outcome; invalidating it here would make
        // that waiting build stale.
        if (kind == DependencyKind::Value || !m_publishingBuildOutcome)
            dependents.push_back(dependent);
    }
    for (ElementBase *dependent : dependents) {
        if (m_dependents.count(dependent))
            dependent->onDependencyChanged();
    }
}

void ElementBase::finishDependencies()
{
    for (ElementBase *dependency : m_staleDependencies) {
        if (m_dependencies.count(dependency))
            continue;
        dependency->m_dependents.erase(this);
        if (!dependency->isObserved())
            m_container.scheduleDisposeCheck(*dependency);
    }
    m_staleDependencies.clear();
}

void ElementBase::listenerRemoved()
{
    // The check runs on a later turn and looks again, so an element that gains a new observer by
    // then is kept.
    --m_listenerCount;
    if (!isObserved())
        m_container.scheduleDisposeCheck(*this);
}

void ElementBase::runDisposeCallbacks()
{
    // Callbacks may register new ones (for the next build); run only those of the ended build.
    std::vector<std::function<void()>> callbacks;
    callbacks.swap(m_disposeCallbacks);
    for (auto &callback : callbacks)
        callback();
}

ValueElementBase::~ValueElementBase() = default;

quint64 ValueElementBase::addErasedListener(ErasedListener onValue, ErrorListener onError)
{
    // Ids start at 1 and are not reused, so a late removeListener() cannot hit another listener.
    const quint64 id = ++m_lastListenerId;
    m_listeners.emplace(id, std::make_shared<Listeners>(Listeners{std::move(onValue), std::move(onError)}));
    listenerAdded();
    return id;
}

void ValueElementBase::removeListener(quint64 id)
{
    if (m_listeners.erase(id) > 0)
        listenerRemoved();
}

void ValueElementBase::callListenerWith(quint64 id, const void *value, std::exception_ptr failure)
{
    const auto it = m_listeners.find(id);
    if (it == m_listeners.end())
        return;
    // This copy keeps the callbacks alive if the listener removes itself while it is being called.
    const std::shared_ptr<Listeners> listener = it->second;
    if (failure) {
        if (listener->onError)
            listener->onError(failure);
    } else {
        listener->onValue(value);
    }
}

void ValueElementBase::notifyListenersWith(const void *value, std::exception_ptr failure)
{
    // Listeners may add or remove listeners, or set a newer value; a newer notification
    // supersedes this one, so nobody is left with an older value than the last it was sent.
    const quint64 round = ++m_notifyRound;
    std::vector<std::shared_ptr<Listeners>> listeners;
    listeners.reserve(m_listeners.size());
    for (const auto &entry : m_listeners)
        listeners.push_back(entry.second);
    for (const auto &listener : listeners) {
        // If a listener in round 5 sets a new value, the nested call delivers round 6 to everyone,
        // and round 5 stops here.
        if (m_notifyRound != round || isDisposed())
            return;
        // The table and the vector above hold one reference each; a count of 1 means the table's
        // entry is gone.
        if (listener.use_count() == 1) // removed meanwhile
            continue;
        if (!failure)
            listener->onValue(value);
        else if (listener->onError)
            listener->onError(failure);
    }
}

void ValueElementBase::setBuildError(std::exception_ptr failure)
{
    // The last good value stays stored, but value() checks the failure first.
    m_buildError = std::move(failure);
    notifyChanged();
}

} // namespace velmora::state
