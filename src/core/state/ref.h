#pragma once

#include "core/state/provider_container.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace velmora::state {

// What a provider's build (or a notifier) uses to reach other providers. It is a cheap handle that an
// asynchronous build may keep across waits: after each wait it checks isCurrent() before it goes on,
// since an invalidation or disposal makes the build stale.
class Ref
{
public:
    Ref(std::weak_ptr<ElementBase> element, quint64 generation)
        : m_element(std::move(element))
        , m_generation(generation)
    {
    }

    // Is this build still the latest of a live provider?
    bool isCurrent() const
    {
        const auto element = m_element.lock();
        return element && !element->isDisposed() && element->generation() == m_generation;
    }

    // The value of `provider`; this provider is rebuilt when it changes.
    template<typename P>
    typename P::Value watch(const P &provider) const
    {
        auto self = live();
        auto &dependency = self->container().elementFor(provider);
        // The edge comes before the value, so a failed dependency still rebuilds this provider when it
        // recovers; a dependency that cannot be built at all (a cycle) gets no edge.
        dependency.ensureBuilt();
        if (self->generation() == m_generation)
            self->addDependency(dependency);
        return dependency.value();
    }

    // The first settled value of an asynchronous `provider`; this provider is rebuilt when that provider
    // starts a new load or is set anew, not when the load this build waits for completes.
    template<typename P>
    QCoro::Task<typename P::Result> watchFuture(const P &provider) const
    {
        auto self = live();
        auto &dependency = self->container().elementFor(provider);
        dependency.ensureBuilt();
        if (self->generation() == m_generation)
            self->addDependency(dependency, ElementBase::DependencyKind::Future);
        return self->container().future(provider);
    }

    // The value of `provider`, without depending on it.
    template<typename P>
    typename P::Value read(const P &provider) const
    {
        return live()->container().read(provider);
    }

    template<typename P>
    typename P::NotifierType &notifier(const P &provider) const
    {
        return live()->container().notifier(provider);
    }

    // Listens to `provider` until this build ends (invalidation or disposal).
    template<typename P, typename F>
    void listen(const P &provider, F &&listener, ListenOptions options = {}) const
    {
        auto subscription = std::make_shared<Subscription>(
            live()->container().listen(provider, std::forward<F>(listener), options));
        onDispose([subscription] { subscription->cancel(); });
    }

    void invalidate(const ProviderBase &provider) const { live()->container().invalidate(provider); }
    void invalidateSelf() const { live()->invalidate(); }

    // Runs when this build ends: on invalidation, before a rebuild, and on disposal. A build that has
    // already ended runs it at once.
    void onDispose(std::function<void()> callback) const
    {
        auto self = live();
        if (self->generation() != m_generation)
            callback();
        else
            self->addDisposeCallback(std::move(callback));
    }

    ProviderContainer &container() const { return live()->container(); }

private:
    std::shared_ptr<ElementBase> live() const
    {
        auto element = m_element.lock();
        if (!element || element->isDisposed())
            throw ProviderDisposedError();
        return element;
    }

    std::weak_ptr<ElementBase> m_element;
    quint64 m_generation;
};

} // namespace velmora::state
