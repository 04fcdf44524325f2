#pragma once

#include "core/navigation/route_resolver.h"

#include <QHash>
#include <QString>

#include <functional>

class QWidget;

namespace velmora::state {
class ProviderContainer;
}

namespace velmora::navigation {

class Page;

// The page builders of the routes, keyed by route name, so that a feature registers its pages without
// the router knowing its headers:
//
//     registry.add("imChat", [](const RouteMatch &match, state::ProviderContainer &container) {
//         const auto &args = routeArgs<im::ImChatRouteArgs>(match);
//         return new ImChatPage(container, args.conversationId, args.title, args.anchorMessageId);
//     });
class PageRegistry
{
public:
    using Builder = std::function<Page *(const RouteMatch &match, state::ProviderContainer &container)>;

    // Sets (or replaces) the builder of a route.
    void add(const QString &routeName, Builder builder);
    // The builder of a route; an empty function when none is registered.
    Builder find(const QString &routeName) const;
    bool contains(const QString &routeName) const { return m_builders.contains(routeName); }

private:
    QHash<QString, Builder> m_builders;
};

// The typed inputs of a match (RouteDef::parseArgs). The route table decides the type; asking for
// another is a programming error and throws std::bad_any_cast.
template<typename T>
const T &routeArgs(const RouteMatch &match)
{
    if (const T *args = std::any_cast<T>(&match.args))
        return *args;
    throw std::bad_any_cast();
}

} // namespace velmora::navigation
