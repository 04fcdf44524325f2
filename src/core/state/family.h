#pragma once

#include <functional>
#include <map>
#include <memory>

namespace velmora::state {

// Providers keyed by a parameter: `family(key)` gives the same descriptor for equal keys, made on first
// use from the factory. Keys need operator<.
//
//     inline const Family<qint64, FutureProvider<ImGroupDetail>> imGroupDetailProvider([](qint64 id) {
//         return FutureProvider<ImGroupDetail>([id](Ref ref) { ... }).autoDispose();
//     });
template<typename Key, typename P>
class Family
{
public:
    using Factory = std::function<P(const Key &)>;

    explicit Family(Factory factory)
        : m_factory(std::move(factory))
    {
    }

    const P &operator()(const Key &key) const
    {
        auto it = m_members.find(key);
        if (it == m_members.end())
            it = m_members.emplace(key, std::make_unique<P>(m_factory(key))).first;
        return *it->second;
    }

private:
    Factory m_factory;
    // Descriptors are identities and are never removed; the container disposes their elements.
    mutable std::map<Key, std::unique_ptr<P>> m_members;
};

} // namespace velmora::state
