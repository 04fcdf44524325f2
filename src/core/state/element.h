#pragma once

// Internals of the provider container: one element per provider and container, holding the provider's
// value, its listeners and its place in the dependency graph. Code outside core/state uses the
// container, Ref and the provider types instead.

#include <QtGlobal>

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

namespace velmora::state {

class ElementBase;
class ProviderContainer;
class Ref;

// Thrown to code that waits on a provider whose element was disposed (its container ended, or it was
// auto-disposed) before a value came.
class ProviderDisposedError : public std::runtime_error
{
public:
    ProviderDisposedError()
        : std::runtime_error("the provider was disposed")
    {
    }
};

// Thrown when a provider's build needs, directly or not, the provider itself.
class CyclicDependencyError : public std::logic_error
{
public:
    CyclicDependencyError()
        : std::logic_error("a provider depends on itself")
    {
    }
};

// What every provider descriptor is: its address is its identity.
class ProviderBase
{
public:
    virtual ~ProviderBase() = default;

    bool isAutoDispose() const { return m_autoDispose; }
    virtual std::shared_ptr<ElementBase> createElement(ProviderContainer &container,
                                                       const ProviderBase &identity) const = 0;

protected:
    bool m_autoDispose = false;
};

// Orders elements by when their container made them, so walks over the dependency graph (notifying,
// invalidating, disposing) go the same way on every run instead of following addresses.
struct ElementOrder
{
    bool operator()(const ElementBase *a, const ElementBase *b) const;
};

class ElementBase : public std::enable_shared_from_this<ElementBase>
{
public:
    ElementBase(ProviderContainer &container, const ProviderBase &identity);
    virtual ~ElementBase();
    ElementBase(const ElementBase &) = delete;
    ElementBase &operator=(const ElementBase &) = delete;

    ProviderContainer &container() const { return m_container; }
    const ProviderBase &identity() const { return m_identity; }
    quint64 generation() const { return m_generation; }
    bool isDisposed() const { return m_disposed; }
    bool isObserved() const { return m_listenerCount > 0 || !m_dependents.empty(); }

    // Builds when never built or invalidated since the last build.
    void ensureBuilt();
    // Drops the value's validity: runs the dispose callbacks of the current build, makes in-flight
    // asynchronous work stale, and rebuilds on the next turn when observed, otherwise on the next read.
    void invalidate();
    void dispose();

    // Dependency graph (used by Ref::watch and Ref::watchFuture). A value dependency reruns this build on
    // every change of the dependency's value; a future dependency only when the dependency starts a new
    // load or its owner sets a new value, not when the load it waited for completes.
    enum class DependencyKind { Value, Future };
    void addDependency(ElementBase &dependency, DependencyKind kind = DependencyKind::Value);
    void addDisposeCallback(std::function<void()> callback);

    virtual void removeListener(quint64 id) = 0;

    // Awaitable that completes on a later turn after the element settles (stops loading) or is
    // disposed. The waiter resumes through the application object, so it resumes even when the element
    // is gone by then; it must check the element again.
    struct SettleAwaiter
    {
        ElementBase &element;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) { element.m_settleWaiters.push_back(waiter); }
        void await_resume() const noexcept {}
    };
    SettleAwaiter nextSettle() { return SettleAwaiter{*this}; }

protected:
    virtual void runBuild(Ref ref) = 0;
    // Tells listeners and invalidates dependents; called by subclasses when the value changed.
    void notifyChanged();
    virtual void notifyListeners() = 0;
    // Called when the current build is complete (an asynchronous one: settled): drops the dependencies
    // it no longer watched.
    void finishDependencies();
    // Resumes every coroutine waiting in nextSettle(), each on a later turn.
    void wakeSettleWaiters();

    void listenerAdded() { ++m_listenerCount; }
    void listenerRemoved();

    bool m_building = false;
    // Set while an asynchronous build's own outcome is being published (see DependencyKind).
    bool m_publishingBuildOutcome = false;

private:
    friend class ProviderContainer;
    friend struct ElementOrder;
    void onDependencyChanged();
    void markDependentsMaybeStale();
    void runDisposeCallbacks();

    ProviderContainer &m_container;
    const ProviderBase &m_identity;
    // Set by the container when it makes the element, before the element joins the graph.
    quint64 m_sequence = 0;
    quint64 m_generation = 0;
    bool m_dirty = true;
    // A dependency, direct or not, was invalidated since the last build: bring the dependencies up to
    // date before trusting the value.
    bool m_maybeStale = false;
    bool m_disposed = false;
    int m_listenerCount = 0;
    std::map<ElementBase *, DependencyKind, ElementOrder> m_dependents;
    std::set<ElementBase *, ElementOrder> m_dependencies;
    std::set<ElementBase *, ElementOrder> m_staleDependencies;
    std::vector<std::function<void()>> m_disposeCallbacks;
    std::vector<std::coroutine_handle<>> m_settleWaiters;
    // The container's queues hold an element at most once per turn.
    bool m_rebuildQueued = false;
    bool m_disposeCheckQueued = false;
};

inline bool ElementOrder::operator()(const ElementBase *a, const ElementBase *b) const
{
    return a->m_sequence < b->m_sequence;
}

// The part of a valued element that does not depend on the value's type: the listener table, the
// notification loop and the stored failure. It is compiled once in element.cpp instead of once per value
// type in every file that includes a provider header: with a couple of hundred providers, the per-type
// copies of this code were a large part of the build's cost. Listeners are stored type-erased and get a
// pointer to the value, which ValueElement<V> below turns back into a `const V &`.
class ValueElementBase : public ElementBase
{
public:
    using ElementBase::ElementBase;
    ~ValueElementBase() override;
    using ErrorListener = std::function<void(std::exception_ptr)>;

    void removeListener(quint64 id) override;

protected:
    // The value as listeners receive it: a pointer to a V.
    using ErasedListener = std::function<void(const void *)>;

    quint64 addErasedListener(ErasedListener onValue, ErrorListener onError);
    bool hasListener(quint64 id) const { return m_listeners.count(id) > 0; }
    // Calls one listener with `value` (a snapshot of the value), or with `failure` when it is set.
    void callListenerWith(quint64 id, const void *value, std::exception_ptr failure);
    // Calls every listener with `value` (a snapshot of the value), or with `failure` when it is set.
    void notifyListenersWith(const void *value, std::exception_ptr failure);

    const std::exception_ptr &buildError() const { return m_buildError; }
    void clearBuildError() { m_buildError = nullptr; }
    // Stores a failed build: reads rethrow it, listeners hear of it and dependents rebuild.
    void setBuildError(std::exception_ptr failure);

private:
    struct Listeners
    {
        ErasedListener onValue;
        ErrorListener onError;
    };

    std::exception_ptr m_buildError;
    std::map<quint64, std::shared_ptr<Listeners>> m_listeners;
    quint64 m_lastListenerId = 0;
    quint64 m_notifyRound = 0;
};

// An element whose value has type V; listeners receive every notified value, and those that asked for
// them the failures of its build. Only what needs V lives here (see ValueElementBase).
template<typename V>
class ValueElement : public ValueElementBase
{
public:
    using ValueElementBase::ValueElementBase;

    // The current value; rethrows what a synchronous build threw.
    const V &value()
    {
        ensureBuilt();
        if (buildError())
            std::rethrow_exception(buildError());
        return *m_value;
    }

    // `listener` is called with a `const V &`.
    template<typename F>
    quint64 addListener(F &&listener, ErrorListener onError = {})
    {
        return addErasedListener(
            [listener = std::forward<F>(listener)](const void *value) mutable {
                listener(*static_cast<const V *>(value));
            },
            std::move(onError));
    }

    // Calls one listener with the current value or failure (listen with fireImmediately).
    void callListener(quint64 id)
    {
        if (!hasListener(id))
            return;
        if (buildError()) {
            callListenerWith(id, nullptr, buildError());
        } else if (m_value) {
            const V snapshot = *m_value;
            callListenerWith(id, &snapshot, nullptr);
        }
    }

protected:
    bool hasStoredValue() const { return m_value.has_value(); }
    const std::optional<V> &storedValue() const { return m_value; }

    // Stores the value; tells listeners when it differs from the old one (always when `force`).
    void setValue(V value, bool force)
    {
        bool changed = force || !m_value || buildError();
        if constexpr (std::equality_comparable<V>) {
            if (!changed)
                changed = !(*m_value == value);
        } else {
            changed = true;
        }
        clearBuildError();
        m_value = std::move(value);
        if (changed)
            notifyChanged();
    }

    void notifyListeners() override
    {
        if (const std::exception_ptr failure = buildError()) {
            notifyListenersWith(nullptr, failure);
        } else if (m_value) {
            // Listeners may set a newer value while others still get this one.
            const V snapshot = *m_value;
            notifyListenersWith(&snapshot, nullptr);
        }
    }

private:
    std::optional<V> m_value;
};

} // namespace velmora::state
