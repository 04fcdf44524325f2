/*
 * Queues work for a later turn of the event loop and drops it if its owner is gone by then. The
 * defer overloads and DeferredOnce hand a liveness test to detail::post, which asks it when the
 * timer fires, not when the work is queued.
 */
#include "screen_kit/deferral.h"

#include "core/log/log.h"
#include "core/state/providers.h"

#include <QCoreApplication>
#include <QTimer>

#include <exception>

namespace velmora::kit {
namespace {

void runLogged(const std::function<void()> &action)
{
    // Exceptions end here, as Qt does not support throwing from a handler into its event loop.
    try {
        action();
    } catch (const std::exception &e) {
        log::write(u"state", u"deferred update failed", {{QStringLiteral("error"), e.what()}});
    } catch (...) {
        log::write(u"state", u"deferred update failed", {{QStringLiteral("error"), "unknown"}});
    }
}

// Lives as long as the container: what container-owned deferred actions hold on to.
const state::Provider<std::shared_ptr<int>> containerLifeProvider([](state::Ref) {
    // The number is not used; what counts is when the pointer expires.
    return std::make_shared<int>(0);
});

} // namespace

namespace detail {

void post(const QObject *context, std::function<bool()> alive, std::function<void()> action)
{
    // The context drops the run when it is destroyed first; `alive` covers a page closed meanwhile.
    QTimer::singleShot(0, context ? context : QCoreApplication::instance(),
                       [alive = std::move(alive), action = std::move(action)] {
                           if (alive())
                               runLogged(action);
                       });
}

} // namespace detail

void defer(std::weak_ptr<const void> owner, std::function<void()> action)
{
    detail::post(nullptr, [owner = std::move(owner)] { return !owner.expired(); }, std::move(action));
}

void defer(state::ProviderContainer &container, std::function<void(state::ProviderContainer &)> action)
{
    const std::weak_ptr<const void> life = container.read(containerLifeProvider);
    // The container is captured by reference, so the action may run just while `life` has not
    // expired.
    defer(life, [&container, action = std::move(action)] { action(container); });
}

void DeferredOnce::request()
{
    // Three requests before the timer fires give one run: the first sets the flag, the other two
    // return.
    if (*m_pending)
        return;
    *m_pending = true;
    detail::post(m_context, m_alive,
                 [pending = m_pending, action = m_action] {
                     *pending = false;
                     // The flag is already cleared, so a request made by the action itself, or
                     // after it has thrown, queues a new run.
                     action();
                 });
}

} // namespace velmora::kit
