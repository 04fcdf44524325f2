/*
 * Holds callbacks under rising ids until their registrations go, and starts them all before
 * awaiting the first, so the whole wait is about as long as the slowest task rather than the sum.
 */
#include "core/navigation/window_close_tasks.h"

#include "core/async/finish_within.h"
#include "core/log/log.h"

#include <vector>

namespace velmora::navigation {

realtime::Registration WindowCloseTasks::add(Task task)
{
    const quint64 id = ++m_nextId;
    m_tasks.emplace(id, std::move(task));
    // The weak pointer lets a registration outlive the list: its end then finds nothing to erase.
    return realtime::Registration([weak = weak_from_this(), id] {
        if (const auto tasks = weak.lock())
            tasks->m_tasks.erase(id);
    });
}

QCoro::Task<> WindowCloseTasks::runAll()
{
    // Copies: a task may end its registration while it runs.
    std::vector<Task> tasks;
    for (const auto &[id, task] : m_tasks)
        tasks.push_back(task);
    std::vector<QCoro::Task<bool>> running;
    for (const Task &task : tasks)
        running.push_back(async::finishWithin(task(), kSafetyLimit, "window_close"));
    int unfinished = 0;
    for (QCoro::Task<bool> &each : running) {
        // Awaiting in turn loses nothing, since the tasks already run side by side.
        if (!co_await each)
            ++unfinished;
    }
    if (unfinished > 0)
        log::write(u"window_close", u"tasksUnfinished", {{"count", unfinished}});
}

const state::Provider<std::shared_ptr<WindowCloseTasks>> windowCloseTasksProvider(
    [](state::Ref) { return std::make_shared<WindowCloseTasks>(); });

} // namespace velmora::navigation
