#pragma once

#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

namespace velmora::state {

// The value of an asynchronous provider: loading, data or error. The last data is kept while a new
// load runs and after it fails, so a page can go on showing it.
template<typename T>
class AsyncValue
{
public:
    enum class Kind { Loading, Data, Error };

    static AsyncValue loading(std::optional<T> previous = std::nullopt)
    {
        return AsyncValue(Kind::Loading, std::move(previous), nullptr);
    }
    static AsyncValue data(T value) { return AsyncValue(Kind::Data, std::move(value), nullptr); }
    static AsyncValue error(std::exception_ptr failure, std::optional<T> previous = std::nullopt)
    {
        return AsyncValue(Kind::Error, std::move(previous), std::move(failure));
    }

    Kind kind() const { return m_kind; }
    bool isLoading() const { return m_kind == Kind::Loading; }
    bool hasError() const { return m_kind == Kind::Error; }
    bool hasValue() const { return m_value.has_value(); }

    // The data, or the data kept from before a reload or a failure.
    const std::optional<T> &value() const { return m_value; }
    const T *valueOrNull() const { return m_value ? &*m_value : nullptr; }
    // The value, or a default-constructed one while there is none (loading or failed).
    T valueOrDefault() const { return m_value.value_or(T()); }
    std::exception_ptr error() const { return m_error; }

    // The data; rethrows the failure of an error value, and throws std::logic_error while loading.
    const T &requireValue() const
    {
        if (m_kind == Kind::Error)
            std::rethrow_exception(m_error);
        if (m_kind == Kind::Loading)
            throw std::logic_error("the value is still loading");
        return *m_value;
    }

    // This value turned into a new load that keeps its data.
    AsyncValue toLoading() const { return loading(m_value); }
    // This value turned into a failure that keeps its data.
    AsyncValue toError(std::exception_ptr failure) const { return error(std::move(failure), m_value); }

private:
    AsyncValue(Kind kind, std::optional<T> value, std::exception_ptr failure)
        : m_kind(kind)
        , m_value(std::move(value))
        , m_error(std::move(failure))
    {
    }

    Kind m_kind;
    std::optional<T> m_value;
    std::exception_ptr m_error;
};

} // namespace velmora::state
