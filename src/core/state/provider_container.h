#pragma once

#include "core/state/async_value.h"
#include "core/state/element.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QScopeGuard>

#include <functional>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace velmora::state {

struct ListenOptions
{
    // Call the listener at once with the current value, before listen() returns.
    bool fireImmediately = false;
    // Called instead of the listener when the provider's synchronous build fails (asynchronous
    // providers give their failures as values). Without it, the listener waits for the next value.
    std::function<void(std::exception_ptr)> onError = {};
};

// Ends a listen() when destroyed or cancelled. Outliving the container is harmless.
class Subscription
{
public:
    Subscription() = default;
    Subscription(std::weak_ptr<ElementBase> element, quint64 id)
        : m_element(std::move(element))
        , m_id(id)
    {
    }
    Subscription(Subscription &&other) noexcept
        : m_element(std::move(other.m_element))
        , m_id(std::exchange(other.m_id, 0))
    {
    }
    Subscription &operator=(Subscription &&other) noexcept
    {
        if (this != &other) {
            cancel();
            m_element = std::move(other.m_element);
            m_id = std::exchange(other.m_id, 0);
        }
        return *this;
    }
    ~Subscription() { cancel(); }

    void cancel()
    {
        if (auto element = m_element.lock())
            element->removeListener(m_id);
        m_element.reset();
        m_id = 0;
    }

private:
    std::weak_ptr<ElementBase> m_element;
    quint64 m_id = 0;
};

// The state container: one per process (tests make their own). Providers are created on first use,
// kept or auto-disposed, and rebuilt after invalidation. GUI thread only.
class ProviderContainer
{
public:
    ProviderContainer();
    ~ProviderContainer();
    ProviderContainer(const ProviderContainer &) = delete;
    ProviderContainer &operator=(const ProviderContainer &) = delete;

    // The provider's current value (building it first if needed). Asynchronous providers give an
    // AsyncValue; a synchronous build's failure is rethrown.
    template<typename P>
    typename P::Value read(const P &provider)
    {
        auto &element = elementFor(provider);
        // Also after a failed build: an unobserved auto-dispose provider goes either way.
        const auto disposeCheck = qScopeGuard([&] {
            if (!element.isObserved())
                scheduleDisposeCheck(element);
        });
        return element.value();
    }

    // Calls `listener` with every value the provider notifies from now on.
    template<typename P, typename F>
    [[nodiscard]] Subscription listen(const P &provider, F &&listener, ListenOptions options = {})
    {
        auto &element = elementFor(provider);
        element.ensureBuilt();
        const quint64 id = element.addListener(std::forward<F>(listener), std::move(options.onError));
        Subscription subscription(element.weak_from_this(), id);
        if (options.fireImmediately)
            callOnce(element, id);
        return subscription;
    }

    // Marks the provider's value stale; it is rebuilt on the next turn when observed, else on the next read.
    void invalidate(const ProviderBase &provider);

    // Invalidates and reads at once.
    template<typename P>
    typename P::Value refresh(const P &provider)
    {
        invalidate(provider);
        return read(provider);
    }

    // The first settled value of an asynchronous provider: waits while it loads, rethrows its failure.
    template<typename P>
    QCoro::Task<typename P::Result> future(const P &provider);

    // The notifier object of a notifier provider.
    template<typename P>
    typename P::NotifierType &notifier(const P &provider)
    {
        auto &element = elementFor(provider);
        element.ensureBuilt();
        return element.notifier();
    }

    // Sets the value of a settable provider.
    template<typename P>
    void set(const P &provider, typename P::Value value)
    {
        elementFor(provider).set(std::move(value));
    }

    // Replaces a provider's build in this container (tests). Call before the provider is first read.
    template<typename P>
    void overrideWith(const P &provider, P replacement)
    {
        m_overrides[&provider] = std::make_unique<P>(std::move(replacement));
    }

    // Whether the provider has a live element here (tests of disposal).
    bool isAlive(const ProviderBase &provider) const { return m_elements.count(&provider) > 0; }

    // Used by elements.
    void scheduleRebuild(ElementBase &element);
    void scheduleDisposeCheck(ElementBase &element);

    template<typename P>
    typename P::Element &elementFor(const P &provider)
    {
        return static_cast<typename P::Element &>(elementBaseFor(provider));
    }

private:
    ElementBase &elementBaseFor(const ProviderBase &provider);
    // Every element, each after all of its dependents; unrelated elements the newest first.
    std::vector<std::shared_ptr<ElementBase>> disposalOrder() const;
    void flushRebuilds();
    void runDisposeChecks();

    template<typename Element>
    static void callOnce(Element &element, quint64 id)
    {
        element.callListener(id);
    }

    QObject m_context;
    std::unordered_map<const ProviderBase *, std::shared_ptr<ElementBase>> m_elements;
    std::unordered_map<const ProviderBase *, std::unique_ptr<ProviderBase>> m_overrides;
    std::vector<std::weak_ptr<ElementBase>> m_pendingRebuilds;
    std::vector<std::weak_ptr<ElementBase>> m_pendingDisposeChecks;
    quint64 m_lastElementSequence = 0;
    bool m_destroying = false;
};

template<typename P>
QCoro::Task<typename P::Result> ProviderContainer::future(const P &provider)
{
    auto &element = elementFor(provider);
    std::weak_ptr<ElementBase> weak = element.weak_from_this();
    // Keeps an auto-dispose provider alive while we wait for it.
    Subscription keepAlive = listen(provider, [](const typename P::Value &) {});
    for (;;) {
        auto alive = std::static_pointer_cast<typename P::Element>(weak.lock());
        if (!alive || alive->isDisposed())
            throw ProviderDisposedError();
        const typename P::Value value = alive->value();
        if (!value.isLoading())
            co_return value.requireValue();
        auto settle = alive->nextSettle();
        alive.reset();
        co_await settle;
    }
}

} // namespace velmora::state
