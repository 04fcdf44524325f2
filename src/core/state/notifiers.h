#pragma once

// Notifier providers: a class that builds the value and offers the operations that change it.
//
//     class CounterNotifier : public Notifier<int> {
//     public:
//         int build() override { return 0; }
//         void increment() { setState(state() + 1); }
//     };
//     const NotifierProvider<CounterNotifier> counterProvider; // in the .cpp; the header declares it extern
//
// The notifier object lives as long as its element; build() runs again after every invalidation.

#include "core/state/providers.h"

#include <functional>
#include <memory>
#include <optional>

namespace velmora::state {

namespace detail {
template<typename N>
class NotifierElement;
template<typename N>
class AsyncNotifierElement;
} // namespace detail

// A synchronous notifier: setState notifies every time, equal or not.
template<typename T>
class Notifier
{
public:
    using StateType = T;
    virtual ~Notifier() = default;
    virtual T build() = 0;

    const T &state() const { return m_element->currentState(); }

protected:
    void setState(T value) { m_element->writeState(std::move(value)); }
    // The Ref of the current build.
    const Ref &ref() const { return *m_ref; }

private:
    template<typename>
    friend class detail::NotifierElement;
    class Access
    {
    public:
        virtual ~Access() = default;
        virtual const T &currentState() = 0;
        virtual void writeState(T value) = 0;
    };
    Access *m_element = nullptr;
    std::optional<Ref> m_ref;
};

// An asynchronous notifier: build() loads the value; setState replaces it, and a build still running
// when setState was called no longer replaces the newer value.
template<typename T>
class AsyncNotifier
{
public:
    using StateType = T;
    virtual ~AsyncNotifier() = default;
    virtual QCoro::Task<T> build() = 0;

    AsyncValue<T> state() const { return m_element->current(); }

protected:
    void setState(AsyncValue<T> value) { m_element->write(std::move(value), true); }
    const Ref &ref() const { return *m_ref; }

private:
    template<typename>
    friend class detail::AsyncNotifierElement;
    detail::AsyncElement<T> *m_element = nullptr;
    std::optional<Ref> m_ref;
};

namespace detail {

template<typename N>
using NotifierFactory = std::function<std::unique_ptr<N>()>;

template<typename N>
class NotifierElement : public ValueElement<typename N::StateType>, private Notifier<typename N::StateType>::Access
{
public:
    using Value = typename N::StateType;

    NotifierElement(ProviderContainer &container, const ProviderBase &identity, const NotifierFactory<N> &factory)
        : ValueElement<Value>(container, identity)
        , m_notifier(factory())
    {
        static_cast<Notifier<Value> &>(*m_notifier).m_element = this;
    }

    N &notifier() { return *m_notifier; }

protected:
    void runBuild(Ref ref) override
    {
        static_cast<Notifier<Value> &>(*m_notifier).m_ref = ref;
        try {
            this->setValue(m_notifier->build(), false);
        } catch (...) {
            this->setBuildError(std::current_exception());
        }
        this->finishDependencies();
    }

private:
    const Value &currentState() override { return this->value(); }
    void writeState(Value value) override { this->setValue(std::move(value), true); }

    std::unique_ptr<N> m_notifier;
};

template<typename N>
class AsyncNotifierElement : public AsyncElement<typename N::StateType>
{
public:
    using Result = typename N::StateType;

    AsyncNotifierElement(ProviderContainer &container, const ProviderBase &identity,
                         const NotifierFactory<N> &factory)
        : AsyncElement<Result>(container, identity)
        , m_notifier(factory())
    {
        static_cast<AsyncNotifier<Result> &>(*m_notifier).m_element = this;
    }

    N &notifier() { return *m_notifier; }

protected:
    void runBuild(Ref ref) override
    {
        static_cast<AsyncNotifier<Result> &>(*m_notifier).m_ref = ref;
        this->startBuild([this] { return m_notifier->build(); });
    }

private:
    std::unique_ptr<N> m_notifier;
};

} // namespace detail

template<typename N>
class NotifierProvider
    : public detail::ElementFactory<NotifierProvider<N>, detail::NotifierElement<N>, detail::NotifierFactory<N>>
{
public:
    using NotifierType = N;
    using Value = typename N::StateType;
    using Factory = detail::NotifierFactory<N>;

    explicit NotifierProvider(Factory factory = [] { return std::make_unique<N>(); })
        : detail::ElementFactory<NotifierProvider<N>, detail::NotifierElement<N>, Factory>(std::move(factory))
    {
    }
};

template<typename N>
class AsyncNotifierProvider : public detail::ElementFactory<AsyncNotifierProvider<N>, detail::AsyncNotifierElement<N>,
                                                            detail::NotifierFactory<N>>
{
public:
    using NotifierType = N;
    using Result = typename N::StateType;
    using Value = AsyncValue<Result>;
    using Factory = detail::NotifierFactory<N>;

    explicit AsyncNotifierProvider(Factory factory = [] { return std::make_unique<N>(); })
        : detail::ElementFactory<AsyncNotifierProvider<N>, detail::AsyncNotifierElement<N>, Factory>(std::move(factory))
    {
    }
};

} // namespace velmora::state
