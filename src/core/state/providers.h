#pragma once

// The provider kinds. A provider is a descriptor, a global whose address is its identity; its header
// declares it and its .cpp defines it, so that only that file compiles its build and element code:
//
//     extern const FutureProvider<AuthUser> profileProvider;  // the header
//     const FutureProvider<AuthUser> profileProvider = FutureProvider<AuthUser>([](Ref ref) -> QCoro::Task<AuthUser> {
//         ...
//     }).autoDispose();                                        // the .cpp
// A build function may capture values only if they live as long as the descriptor. Static initialisers
// of other files must not use a provider, since the order of initialisation across files is not defined.

#include "core/state/async_value.h"
#include "core/state/element.h"
#include "core/state/provider_container.h"
#include "core/state/ref.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <utility>

namespace velmora::state {

namespace detail {

// Shared by the descriptor types: copying with auto-dispose switched on.
template<typename Derived>
class ProviderDescriptor : public ProviderBase
{
public:
    Derived autoDispose() const
    {
        Derived copy = static_cast<const Derived &>(*this);
        copy.m_autoDispose = true;
        return copy;
    }
};

// A descriptor that makes elements of type E from one stored argument (a build function or a factory).
template<typename Derived, typename E, typename Argument>
class ElementFactory : public ProviderDescriptor<Derived>
{
public:
    using Element = E;

    explicit ElementFactory(Argument argument)
        : m_argument(std::move(argument))
    {
    }

    std::shared_ptr<ElementBase> createElement(ProviderContainer &container,
                                               const ProviderBase &identity) const override
    {
        return std::make_shared<E>(container, identity, m_argument);
    }

private:
    Argument m_argument;
};

// A synchronous value computed by a build function; a failing build is rethrown on read.
template<typename T>
class ComputedElement : public ValueElement<T>
{
public:
    using Build = std::function<T(Ref)>;

    ComputedElement(ProviderContainer &container, const ProviderBase &identity, Build build)
        : ValueElement<T>(container, identity)
        , m_build(std::move(build))
    {
    }

protected:
    void runBuild(Ref ref) override
    {
        try {
            this->setValue(m_build(ref), false);
        } catch (...) {
            this->setBuildError(std::current_exception());
        }
        this->finishDependencies();
    }

private:
    Build m_build;
};

// A computed value that code may also set.
template<typename T>
class SettableElement : public ComputedElement<T>
{
public:
    using ComputedElement<T>::ComputedElement;

    void set(T value)
    {
        this->ensureBuilt();
        this->setValue(std::move(value), false);
    }
};

// Runs an asynchronous build and applies its outcome, unless the build went stale meanwhile.
template<typename T, typename Element>
QCoro::Task<> settleWhenDone(std::weak_ptr<ElementBase> weak, quint64 generation, quint64 writeRound,
                             QCoro::Task<T> task)
{
    std::optional<T> result;
    std::exception_ptr failure;
    try {
        result.emplace(co_await std::move(task));
    } catch (...) {
        failure = std::current_exception();
    }
    const auto element = std::static_pointer_cast<Element>(weak.lock());
    if (!element || element->isDisposed() || element->generation() != generation)
        co_return;
    element->settle(writeRound, std::move(result), std::move(failure));
}

// An element holding an AsyncValue<T>: futures, streams and asynchronous notifiers.
template<typename T>
class AsyncElement : public ValueElement<AsyncValue<T>>
{
public:
    using ValueElement<AsyncValue<T>>::ValueElement;

    void settle(quint64 writeRound, std::optional<T> result, std::exception_ptr failure)
    {
        // A value written after this build began (by its notifier) is newer than what the build got.
        if (writeRound != m_writeRound)
            return;
        // Those who wait for this load (Ref::watchFuture) have it now; only value watchers rebuild.
        this->m_publishingBuildOutcome = true;
        if (failure)
            write(current().toError(std::move(failure)), false);
        else
            write(AsyncValue<T>::data(std::move(*result)), false);
        this->m_publishingBuildOutcome = false;
        this->finishDependencies();
        this->wakeSettleWaiters();
    }

    // Every write notifies, so stream listeners see each event, equal or not.
    void write(AsyncValue<T> value, bool fromOwner)
    {
        if (fromOwner)
            ++m_writeRound;
        const bool settled = !value.isLoading();
        this->setValue(std::move(value), true);
        if (fromOwner && settled)
            this->wakeSettleWaiters();
    }

    AsyncValue<T> current() const
    {
        return this->hasStoredValue() ? *this->storedValue() : AsyncValue<T>::loading();
    }

protected:
    // Enters loading (keeping the data) and starts the build of the current generation.
    template<typename Build>
    void startBuild(Build &&build)
    {
        this->setValue(current().toLoading(), true);
        const quint64 generation = this->generation();
        std::optional<QCoro::Task<T>> task;
        try {
            task.emplace(build());
        } catch (...) {
            settle(m_writeRound, std::nullopt, std::current_exception());
            return;
        }
        settleWhenDone<T, AsyncElement<T>>(this->weak_from_this(), generation, m_writeRound, std::move(*task));
    }

    quint64 m_writeRound = 0;
};

} // namespace detail

// A value computed from other providers; listeners are told only when it changes.
template<typename T>
class Provider : public detail::ElementFactory<Provider<T>, detail::ComputedElement<T>, std::function<T(Ref)>>
{
public:
    using Value = T;
    using Build = std::function<T(Ref)>;
    using detail::ElementFactory<Provider<T>, detail::ComputedElement<T>, Build>::ElementFactory;
};

// A value that code sets with ProviderContainer::set; the build gives the initial value.
template<typename T>
class StateProvider
    : public detail::ElementFactory<StateProvider<T>, detail::SettableElement<T>, std::function<T(Ref)>>
{
public:
    using Value = T;
    using Build = std::function<T(Ref)>;
    using detail::ElementFactory<StateProvider<T>, detail::SettableElement<T>, Build>::ElementFactory;
};

namespace detail {
template<typename T>
class FutureElement : public AsyncElement<T>
{
public:
    using Build = std::function<QCoro::Task<T>(Ref)>;

    FutureElement(ProviderContainer &container, const ProviderBase &identity, Build build)
        : AsyncElement<T>(container, identity)
        , m_build(std::move(build))
    {
    }

protected:
    void runBuild(Ref ref) override
    {
        this->startBuild([&] { return m_build(ref); });
    }

private:
    Build m_build;
};
} // namespace detail

// A value loaded asynchronously: loading, then data or error, keeping the last data while reloading.
template<typename T>
class FutureProvider : public detail::ElementFactory<FutureProvider<T>, detail::FutureElement<T>,
                                                     std::function<QCoro::Task<T>(Ref)>>
{
public:
    using Value = AsyncValue<T>;
    using Result = T;
    using Build = std::function<QCoro::Task<T>(Ref)>;
    using detail::ElementFactory<FutureProvider<T>, detail::FutureElement<T>, Build>::ElementFactory;
};

// Where a stream provider's build sends its events. Events of a build that has ended are dropped.
template<typename T>
class StreamSink
{
public:
    StreamSink(std::weak_ptr<ElementBase> element, quint64 generation)
        : m_element(std::move(element))
        , m_generation(generation)
    {
    }

    void add(T value) const
    {
        if (const auto element = current())
            element->write(AsyncValue<T>::data(std::move(value)), true);
    }
    void addError(std::exception_ptr failure) const
    {
        if (const auto element = current())
            element->write(element->current().toError(std::move(failure)), true);
    }

private:
    std::shared_ptr<detail::AsyncElement<T>> current() const
    {
        auto element = std::static_pointer_cast<detail::AsyncElement<T>>(m_element.lock());
        if (!element || element->isDisposed() || element->generation() != m_generation)
            return nullptr;
        return element;
    }

    std::weak_ptr<ElementBase> m_element;
    quint64 m_generation;
};

namespace detail {
template<typename T>
class StreamElement : public AsyncElement<T>
{
public:
    using Build = std::function<void(Ref, StreamSink<T>)>;

    StreamElement(ProviderContainer &container, const ProviderBase &identity, Build build)
        : AsyncElement<T>(container, identity)
        , m_build(std::move(build))
    {
    }

protected:
    void runBuild(Ref ref) override
    {
        this->setValue(this->current().toLoading(), true);
        try {
            m_build(ref, StreamSink<T>(this->weak_from_this(), this->generation()));
        } catch (...) {
            this->write(this->current().toError(std::current_exception()), true);
        }
        this->finishDependencies();
    }

private:
    Build m_build;
};
} // namespace detail

// The latest event of a stream, loading until the first; every event reaches the listeners. The build
// connects the source, sends events to the sink, and disconnects in Ref::onDispose.
template<typename T>
class StreamProvider : public detail::ElementFactory<StreamProvider<T>, detail::StreamElement<T>,
                                                     std::function<void(Ref, StreamSink<T>)>>
{
public:
    using Value = AsyncValue<T>;
    using Result = T;
    using Build = std::function<void(Ref, StreamSink<T>)>;
    using detail::ElementFactory<StreamProvider<T>, detail::StreamElement<T>, Build>::ElementFactory;
};

} // namespace velmora::state
