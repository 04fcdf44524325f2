#pragma once

#include <functional>
#include <map>
#include <memory>

namespace velmora::state {

// Providers keyed by a parameter: `family(key)` gives the same descriptor for equal keys, made on first
// use from the factory. Keys need operator<. Like a provider, a family is declared extern in its header
// and defined in its .cpp:
//
//     const Family<qint64, FutureProvider<ImGroupDetail>> imGroupDetailProvider([](qint64 id) {
//         return FutureProvider<ImGroupDetail>([id](Ref ref) { ... }).autoDispose();
//     });
//
// The descriptors are made by a function that the constructor wraps, so that a file that only looks
// members up does not compile the descriptor's element code: only the file that defines the family does.
template<typename Key, typename P>
class Family
{
public:
    using Factory = std::function<P(const Key &)>;

    explicit Family(Factory factory)
        : m_make([factory = std::move(factory)](const Key &key) { return std::make_shared<const P>(factory(key)); })
    {
    }

    const P &operator()(const Key &key) const
    {
        auto it = m_members.find(key);
        if (it == m_members.end())
            it = m_members.emplace(key, m_make(key)).first;
        return *it->second;
    }

private:
    std::function<std::shared_ptr<const P>(const Key &)> m_make;
    // Descriptors are identities and are never removed; the container disposes their elements.
    mutable std::map<Key, std::shared_ptr<const P>> m_members;
};

} // namespace velmora::state
