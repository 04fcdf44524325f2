/*
 * Keeps one builder per route name; lookups return a copy, which callers test before calling it.
 */
#include "core/navigation/page_registry.h"

namespace velmora::navigation {

void PageRegistry::add(const QString &routeName, Builder builder)
{
    m_builders.insert(routeName, std::move(builder));
}

PageRegistry::Builder PageRegistry::find(const QString &routeName) const
{
    return m_builders.value(routeName);
}

} // namespace velmora::navigation
