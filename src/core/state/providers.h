#pragma once

// The provider kinds. A provider is a descriptor, normally an `inline const` global whose address is
// its identity:
//
//     inline const auto apiBaseUrlProvider = Provider<QString>([](Ref) { return env::apiBaseUrl(); });
//     inline const auto profileProvider = FutureProvider<AuthUser>([](Ref ref) -> QCoro::Task<AuthUser> {
//         ...
//     }).autoDispose();
//
// A build function may capture values only if they live as long as the descriptor.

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
        if (failure)
            write(current().toError(std::move(failure)), false);
        else
            write(AsyncValue<T>::data(std::move(*result)), false);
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
class Provider : public detail::ProviderDescriptor<Provider<T>>
{
public:
    using Value = T;
    using Build = std::function<T(Ref)>;

    class Element : public ValueElement<T>
    {
    public:
        Element(ProviderContainer &container, const ProviderBase &identity, Build build)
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

    explicit Provider(Build build)
        : m_build(std::move(build))
    {
    }

    std::shared_ptr<ElementBase> createElement(ProviderContainer &container,
                                               const ProviderBase &identity) const override
    {
        return std::make_shared<Element>(container, identity, m_build);
    }

private:
    Build m_build;
};

// A value that code sets with ProviderContainer::set; the build gives the initial value.
template<typename T>
class StateProvider : public detail::ProviderDescriptor<StateProvider<T>>
{
public:
    using Value = T;
    using Build = std::function<T(Ref)>;

    class Element : public ValueElement<T>
    {
    public:
        Element(ProviderContainer &container, const ProviderBase &identity, Build build)
            : ValueElement<T>(container, identity)
            , m_build(std::move(build))
        {
        }

        void set(T value)
        {
            this->ensureBuilt();
            this->setValue(std::move(value), false);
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

    explicit StateProvider(Build build)
        : m_build(std::move(build))
    {
    }

    std::shared_ptr<ElementBase> createElement(ProviderContainer &container,
                                               const ProviderBase &identity) const override
    {
        return std::make_shared<Element>(container, identity, m_build);
    }

private:
    Build m_build;
};

// A value loaded asynchronously: loading, then data or error, keeping the last data while reloading.
template<typename T>
class FutureProvider : public detail::ProviderDescriptor<FutureProvider<T>>
{
public:
    using Value = AsyncValue<T>;
    using Result = T;
    using Build = std::function<QCoro::Task<T>(Ref)>;

    class Element : public detail::AsyncElement<T>
    {
    public:
        Element(ProviderContainer &container, const ProviderBase &identity, Build build)
            : detail::AsyncElement<T>(container, identity)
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

    explicit FutureProvider(Build build)
        : m_build(std::move(build))
    {
    }

    std::shared_ptr<ElementBase> createElement(ProviderContainer &container,
                                               const ProviderBase &identity) const override
    {
        return std::make_shared<Element>(container, identity, m_build);
    }

private:
    Build m_build;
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

// The latest event of a stream, loading until the first; every event reaches the listeners. The build
// connects the source, sends events to the sink, and disconnects in Ref::onDispose.
template<typename T>
class StreamProvider : public detail::ProviderDescriptor<StreamProvider<T>>
{
public:
    using Value = AsyncValue<T>;
    using Result = T;
    using Build = std::function<void(Ref, StreamSink<T>)>;

    class Element : public detail::AsyncElement<T>
    {
    public:
        Element(ProviderContainer &container, const ProviderBase &identity, Build build)
            : detail::AsyncElement<T>(container, identity)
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

    explicit StreamProvider(Build build)
        : m_build(std::move(build))
    {
    }

    std::shared_ptr<ElementBase> createElement(ProviderContainer &container,
                                               const ProviderBase &identity) const override
    {
        return std::make_shared<Element>(container, identity, m_build);
    }

private:
    Build m_build;
};

} // namespace velmora::state
