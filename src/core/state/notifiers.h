#pragma once

// Notifier providers: a class that builds the value and offers the operations that change it.
//
//     class CounterNotifier : public Notifier<int> {
//     public:
//         int build() override { return 0; }
//         void increment() { setState(state() + 1); }
//     };
//     inline const auto counterProvider = NotifierProvider<CounterNotifier>();
//
// The notifier object lives as long as its element; build() runs again after every invalidation.

#include "core/state/providers.h"

#include <functional>
#include <memory>
#include <optional>

namespace velmora::state {

template<typename N>
class NotifierProvider;
template<typename N>
class AsyncNotifierProvider;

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
    friend class NotifierProvider;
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
    friend class AsyncNotifierProvider;
    detail::AsyncElement<T> *m_element = nullptr;
    std::optional<Ref> m_ref;
};

template<typename N>
class NotifierProvider : public detail::ProviderDescriptor<NotifierProvider<N>>
{
public:
    using NotifierType = N;
    using Value = typename N::StateType;
    using Factory = std::function<std::unique_ptr<N>()>;

    class Element : public ValueElement<Value>, private Notifier<Value>::Access
    {
    public:
        Element(ProviderContainer &container, const ProviderBase &identity, const Factory &factory)
            : ValueElement<Value>(container, identity)
            , m_notifier(factory())
        {
            static_cast<Notifier<Value> &>(*m_notifier).m_element = this;
        }

        N &notifier() { return *m_notifier; }

    protected:
        void runBuild(Ref ref) override
        {
            auto &base = static_cast<Notifier<Value> &>(*m_notifier);
            base.m_ref = ref;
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

    explicit NotifierProvider(Factory factory = [] { return std::make_unique<N>(); })
        : m_factory(std::move(factory))
    {
    }

    std::shared_ptr<ElementBase> createElement(ProviderContainer &container,
                                               const ProviderBase &identity) const override
    {
        return std::make_shared<Element>(container, identity, m_factory);
    }

private:
    Factory m_factory;
};

template<typename N>
class AsyncNotifierProvider : public detail::ProviderDescriptor<AsyncNotifierProvider<N>>
{
public:
    using NotifierType = N;
    using Result = typename N::StateType;
    using Value = AsyncValue<Result>;
    using Factory = std::function<std::unique_ptr<N>()>;

    class Element : public detail::AsyncElement<Result>
    {
    public:
        Element(ProviderContainer &container, const ProviderBase &identity, const Factory &factory)
            : detail::AsyncElement<Result>(container, identity)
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

    explicit AsyncNotifierProvider(Factory factory = [] { return std::make_unique<N>(); })
        : m_factory(std::move(factory))
    {
    }

    std::shared_ptr<ElementBase> createElement(ProviderContainer &container,
                                               const ProviderBase &identity) const override
    {
        return std::make_shared<Element>(container, identity, m_factory);
    }

private:
    Factory m_factory;
};

} // namespace velmora::state
