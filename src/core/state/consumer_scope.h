#pragma once

#include "core/state/provider_container.h"

#include <utility>
#include <vector>

namespace velmora::state {

// A widget's subscriptions, ended with the widget. Declare it as the widget's last data member, so it
// is destroyed first and no callback reaches a half-destroyed widget.
//
//     m_scope.listen(authSessionProvider, [this](const AuthSession &session) { showSession(session); },
//                    {.fireImmediately = true});
class ConsumerScope
{
public:
    explicit ConsumerScope(ProviderContainer &container)
        : m_container(container)
    {
    }
    ConsumerScope(const ConsumerScope &) = delete;
    ConsumerScope &operator=(const ConsumerScope &) = delete;

    ProviderContainer &container() const { return m_container; }

    template<typename P, typename F>
    void listen(const P &provider, F &&listener, ListenOptions options = {})
    {
        m_subscriptions.push_back(m_container.listen(provider, std::forward<F>(listener), options));
    }

    template<typename P>
    typename P::Value read(const P &provider) const
    {
        return m_container.read(provider);
    }

    // Ends every subscription now (a page being closed).
    void clear() { m_subscriptions.clear(); }

private:
    ProviderContainer &m_container;
    std::vector<Subscription> m_subscriptions;
};

} // namespace velmora::state
