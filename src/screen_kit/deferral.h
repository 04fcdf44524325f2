#pragma once

// The one way to run something a turn later: kit::defer, and DeferredOnce for "once after a burst".
//
//     kit::defer(this, [this] { m_list->scrollToEnd(); });                       // a page or widget
//     kit::defer(container, [](state::ProviderContainer &c) { c.invalidate(p); }); // state, page or not
//
// A deferred action runs on the next event-loop turn, never synchronously, also while no window is
// shown, and only while its owner lives. What it throws is logged; the actions after it still run.

#include "core/navigation/page.h"
#include "core/state/provider_container.h"

#include <QObject>

#include <functional>
#include <memory>

namespace velmora::kit {

namespace detail {
void post(const QObject *context, std::function<bool()> alive, std::function<void()> action);
}

// Runs `action` on the next turn while `owner` lives: a page while it is open, a widget while the page
// that holds it is open, any other object while it exists (navigation::ownerGuard).
template<typename T>
void defer(T *owner, std::function<void()> action)
{
    detail::post(owner, [guard = navigation::ownerGuard(owner)] { return bool(guard); }, std::move(action));
}

// Runs `action` on the next turn unless `owner` (an object held by shared pointer, a life token) has
// expired by then.
void defer(std::weak_ptr<const void> owner, std::function<void()> action);

// Runs `action` on the container on the next turn unless the container has ended by then; for state
// that outlives the screen that changed it (a list to reload after the page that acted has closed).
void defer(state::ProviderContainer &container, std::function<void(state::ProviderContainer &)> action);

// Runs `action` once on the next turn however often it was requested during this one (a refresh after a
// burst of changes), while `owner` lives as for defer(). A request made while the action runs schedules
// one more run. Held by the owner, usually as a member.
class DeferredOnce
{
public:
    template<typename T>
    DeferredOnce(T *owner, std::function<void()> action)
        : m_context(owner)
        , m_alive([guard = navigation::ownerGuard(owner)] { return bool(guard); })
        , m_action(std::move(action))
    {
    }
    DeferredOnce(const DeferredOnce &) = delete;
    DeferredOnce &operator=(const DeferredOnce &) = delete;

    void request();
    bool isPending() const { return *m_pending; }

private:
    const QObject *m_context;
    std::function<bool()> m_alive;
    std::function<void()> m_action;
    // Shared with the queued run, which may outlive this object when the owner is not its holder.
    std::shared_ptr<bool> m_pending = std::make_shared<bool>(false);
};

} // namespace velmora::kit
