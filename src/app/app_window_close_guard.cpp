/*
 * Filters the watched window's events and turns a refused close into a second one once the
 * registered tasks are done. A further close refused during the run does not start it again. The
 * container must outlive this object.
 */
#include "app/app_window_close_guard.h"

#include "core/async/fire_and_forget.h"
#include "core/navigation/window_close_tasks.h"
#include "core/state/provider_container.h"

#include <QEvent>
#include <QWidget>

namespace velmora::app {

AppWindowCloseGuard::AppWindowCloseGuard(state::ProviderContainer &container, QObject *parent)
    : QObject(parent)
    , m_container(container)
{
}

void AppWindowCloseGuard::watch(QWidget *window)
{
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
}

bool AppWindowCloseGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Close || watched != m_window || m_letThrough)
        return QObject::eventFilter(watched, event);
    const std::shared_ptr<navigation::WindowCloseTasks> tasks = m_container.read(navigation::windowCloseTasksProvider);
    if (!tasks || tasks->isEmpty())
        return QObject::eventFilter(watched, event);
    event->ignore();
    if (!m_running) {
        m_running = true;
        async::fireAndForget(closeAfterTasks(), "window_close");
    }
    return true;
}

QCoro::Task<> AppWindowCloseGuard::closeAfterTasks()
{
    // The guard can be destroyed during the wait, hence the check after it; the local shared
    // pointer keeps the tasks alive until the run ends.
    const QPointer<AppWindowCloseGuard> self(this);
    const std::shared_ptr<navigation::WindowCloseTasks> tasks = m_container.read(navigation::windowCloseTasksProvider);
    co_await tasks->runAll();
    if (!self)
        co_return;
    // Set before close(), which sends its Close event straight through this filter.
    m_letThrough = true;
    if (m_window)
        m_window->close();
}

} // namespace velmora::app
