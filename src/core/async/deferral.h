#pragma once

// The one way to run something a turn later: async::defer, and DeferredOnce for "once after a burst".
//
//     async::defer(this, [this] { m_engine->start(); });               // while the object exists
//     async::defer(std::weak_ptr<const void>(life), [] { ... });       // while a shared owner lives
//
// A deferred action runs on the next event-loop turn, never synchronously, also while no window is
// shown, and only while its owner lives. What it throws is logged; the actions after it still run.
// State that outlives its page defers on the container (state::defer, core/state/container_deferral.h);
// screens defer on a page or a widget through kit::defer, which also drops the action once the page has
// closed.

#include <QObject>

#include <functional>
#include <memory>

namespace velmora::async {

// Runs `action` on the next turn while `owner` exists (on the application when `owner` is null).
void defer(const QObject *owner, std::function<void()> action);

// Runs `action` on the next turn unless `owner` (an object held by shared pointer, a life token) has
// expired by then.
void defer(std::weak_ptr<const void> owner, std::function<void()> action);

// Runs `action` on the next turn while `owner` exists and `alive` says yes then (an owner that can end
// before it is destroyed, such as a closed page).
void deferWhile(const QObject *owner, std::function<bool()> alive, std::function<void()> action);

// Runs `action` once on the next turn however often it was requested during this one (a refresh after a
// burst of changes), while `owner` exists and `alive` (when given) says yes. A request made while the
// action runs schedules one more run. Held by the owner, usually as a member.
class DeferredOnce
{
public:
    DeferredOnce(const QObject *owner, std::function<void()> action, std::function<bool()> alive = {});
    DeferredOnce(const DeferredOnce &) = delete;
    DeferredOnce &operator=(const DeferredOnce &) = delete;

    void request();
    bool isPending() const { return *m_pending; }

private:
    const QObject *m_owner;
    std::function<bool()> m_alive;
    std::function<void()> m_action;
    // Shared with the queued run, which may outlive this object when the owner is not its holder.
    std::shared_ptr<bool> m_pending = std::make_shared<bool>(false);
};

} // namespace velmora::async
