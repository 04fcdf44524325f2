#include "core/state/provider_container.h"

#include <QThread>
#include <QTimer>

namespace velmora::state {

ProviderContainer::ProviderContainer() = default;

ProviderContainer::~ProviderContainer()
{
    m_destroying = true;
    // Nothing can be created from here on: a dispose callback that reads a provider gets
    // ProviderDisposedError.
    auto elements = std::move(m_elements);
    m_elements.clear();
    std::vector<std::shared_ptr<ElementBase>> order;
    order.reserve(elements.size());
    for (auto &entry : elements)
        order.push_back(entry.second);
    for (auto &element : order)
        element->dispose();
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
        it = m_elements.emplace(&provider, definition.createElement(*this, provider)).first;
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
