#include "core/state/provider_container.h"

#include <QThread>
#include <QTimer>

#include <algorithm>
#include <unordered_set>

namespace velmora::state {

ProviderContainer::ProviderContainer() = default;

ProviderContainer::~ProviderContainer()
{
    m_destroying = true;
    // Nothing can be created from here on: a dispose callback that reads a provider gets
    // ProviderDisposedError.
    // Dependents go before their dependencies, so what a build set up on top of a dependency (a
    // subscription, a connection) is released before the dependency closes what it holds.
    const std::vector<std::shared_ptr<ElementBase>> order = disposalOrder();
    m_elements.clear();
    for (const auto &element : order)
        element->dispose();
}

std::vector<std::shared_ptr<ElementBase>> ProviderContainer::disposalOrder() const
{
    std::vector<ElementBase *> newestFirst;
    newestFirst.reserve(m_elements.size());
    for (const auto &entry : m_elements)
        newestFirst.push_back(entry.second.get());
    std::sort(newestFirst.begin(), newestFirst.end(),
              [](const ElementBase *a, const ElementBase *b) { return ElementOrder()(b, a); });

    std::vector<std::shared_ptr<ElementBase>> order;
    order.reserve(newestFirst.size());
    std::unordered_set<const ElementBase *> placed;
    // The graph has no cycles (a build that needs itself fails); `placed` ends the walk regardless.
    const auto place = [&](const auto &self, ElementBase *element) -> void {
        if (!placed.insert(element).second)
            return;
        for (auto it = element->m_dependents.rbegin(); it != element->m_dependents.rend(); ++it)
            self(self, it->first);
        order.push_back(element->shared_from_this());
    };
    for (ElementBase *element : newestFirst)
        place(place, element);
    return order;
}

void ProviderContainer::invalidate(const ProviderBase &provider)
{
    Q_ASSERT(QThread::currentThread() == m_context.thread());
    const auto it = m_elements.find(&provider);
    if (it != m_elements.end())
        it->second->invalidate();
}

ElementBase &ProviderContainer::elementBaseFor(const ProviderBase &provider)
{
    Q_ASSERT(QThread::currentThread() == m_context.thread());
    if (m_destroying)
        throw ProviderDisposedError();
    auto it = m_elements.find(&provider);
    if (it == m_elements.end()) {
        const auto overridden = m_overrides.find(&provider);
        const ProviderBase &definition = overridden != m_overrides.end() ? *overridden->second : provider;
        std::shared_ptr<ElementBase> element = definition.createElement(*this, provider);
        element->m_sequence = ++m_lastElementSequence;
        it = m_elements.emplace(&provider, std::move(element)).first;
    }
    return *it->second;
}

void ProviderContainer::scheduleRebuild(ElementBase &element)
{
    if (m_destroying || element.m_rebuildQueued)
        return;
    element.m_rebuildQueued = true;
    const bool first = m_pendingRebuilds.empty();
    m_pendingRebuilds.push_back(element.weak_from_this());
    if (first)
        QTimer::singleShot(0, &m_context, [this] { flushRebuilds(); });
}

void ProviderContainer::flushRebuilds()
{
    // Only what was pending when the turn began: rebuilds that cause more invalidations run on the
    // next turn, so a listener that keeps invalidating cannot trap the event loop.
    auto pending = std::move(m_pendingRebuilds);
    m_pendingRebuilds.clear();
    for (const auto &weak : pending) {
        const auto element = weak.lock();
        if (!element)
            continue;
        element->m_rebuildQueued = false;
        if (element->isDisposed() || !element->isObserved())
            continue;
        try {
            element->ensureBuilt();
        } catch (...) {
            // A failing synchronous build keeps its failure for the next read.
        }
    }
}

void ProviderContainer::scheduleDisposeCheck(ElementBase &element)
{
    if (m_destroying || !element.identity().isAutoDispose() || element.m_disposeCheckQueued)
        return;
    element.m_disposeCheckQueued = true;
    const bool first = m_pendingDisposeChecks.empty();
    m_pendingDisposeChecks.push_back(element.weak_from_this());
    if (first)
        QTimer::singleShot(0, &m_context, [this] { runDisposeChecks(); });
}

void ProviderContainer::runDisposeChecks()
{
    auto pending = std::move(m_pendingDisposeChecks);
    m_pendingDisposeChecks.clear();
    for (const auto &weak : pending) {
        const auto element = weak.lock();
        if (!element)
            continue;
        element->m_disposeCheckQueued = false;
        if (element->isDisposed() || element->isObserved())
            continue;
        const auto it = m_elements.find(&element->identity());
        if (it == m_elements.end() || it->second != element)
            continue;
        m_elements.erase(it);
        element->dispose();
    }
}

} // namespace velmora::state
