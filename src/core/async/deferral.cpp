/*
 * Every deferral here ends in deferWhile(), which queues a zero-delay single-shot timer, asks
 * `alive` when it fires, and runs the action with its exceptions logged.
 */
#include "core/async/deferral.h"

#include "core/log/log.h"

#include <QCoreApplication>
#include <QTimer>

#include <exception>

namespace velmora::async {
namespace {

// Nothing may escape from here, as the caller is a timer callback with no one above it to catch.
void runLogged(const std::function<void()> &action)
{
    try {
        action();
    } catch (const std::exception &e) {
        log::write(u"state", u"deferred update failed", {{QStringLiteral("error"), e.what()}});
    } catch (...) {
        log::write(u"state", u"deferred update failed", {{QStringLiteral("error"), "unknown"}});
    }
}

} // namespace

void deferWhile(const QObject *owner, std::function<bool()> alive, std::function<void()> action)
{
    // The owner drops the run when it is destroyed first; `alive` covers an owner that ended meanwhile.
    QTimer::singleShot(0, owner ? owner : QCoreApplication::instance(),
                       [alive = std::move(alive), action = std::move(action)] {
                           if (!alive || alive())
                               runLogged(action);
                       });
}

void defer(const QObject *owner, std::function<void()> action)
{
    deferWhile(owner, {}, std::move(action));
}

void defer(std::weak_ptr<const void> owner, std::function<void()> action)
{
    // The weak pointer keeps nothing alive; it is tested only when the turn comes, with the
    // application as the timer's context.
    deferWhile(nullptr, [owner = std::move(owner)] { return !owner.expired(); }, std::move(action));
}

DeferredOnce::DeferredOnce(const QObject *owner, std::function<void()> action, std::function<bool()> alive)
    : m_owner(owner)
    , m_alive(std::move(alive))
    , m_action(std::move(action))
{
}

void DeferredOnce::request()
{
    if (*m_pending)
        return;
    *m_pending = true;
    // The run holds its own copies and never touches this object. The flag is cleared before the
    // action, so a request made inside it queues another run instead of being swallowed.
    deferWhile(m_owner, m_alive, [pending = m_pending, action = m_action] {
        *pending = false;
        action();
    });
}

} // namespace velmora::async
