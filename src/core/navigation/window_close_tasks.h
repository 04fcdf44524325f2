#pragma once

#include "core/realtime/event_listeners.h"
#include "core/state/providers.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

namespace velmora::navigation {

// Work that has to be done before the window closes for good and the event loop stops, such as releasing a
// running meeting's media and taking the user out of it. While any is registered, closing the window first
// runs every one of them side by side, waits until all have finished (failures ignored) and closes the
// window afterwards. Each task bounds its own waits; kSafetyLimit only keeps a task that hangs all the same
// from holding the window open for good, and is logged when it is reached.
class WindowCloseTasks : public std::enable_shared_from_this<WindowCloseTasks>
{
public:
    static constexpr std::chrono::milliseconds kSafetyLimit{15000};
    using Task = std::function<QCoro::Task<>()>;

    // The task runs at the window's close until the registration goes.
    [[nodiscard]] realtime::Registration add(Task task);
    bool isEmpty() const { return m_tasks.empty(); }
    // Runs every registered task once; completes when all have finished, or at kSafetyLimit.
    QCoro::Task<> runAll();

private:
    std::map<quint64, Task> m_tasks;
    quint64 m_nextId = 0;
};

// The one list of the process's container.
extern const state::Provider<std::shared_ptr<WindowCloseTasks>> windowCloseTasksProvider;

} // namespace velmora::navigation
