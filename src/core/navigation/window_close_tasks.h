#pragma once

#include "core/realtime/event_listeners.h"
#include "core/state/providers.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

namespace velmora::navigation {

// Work that has to reach the network before the window closes for good, such as taking the user out of a
// running meeting. While any is registered, closing the window first runs every one of them (side by
// side, each for at most kLimit; failures ignored) and closes the window afterwards.
class WindowCloseTasks : public std::enable_shared_from_this<WindowCloseTasks>
{
public:
    static constexpr std::chrono::milliseconds kLimit{1500};
    using Task = std::function<QCoro::Task<>()>;

    // The task runs at the window's close until the registration goes.
    [[nodiscard]] realtime::Registration add(Task task);
    bool isEmpty() const { return m_tasks.empty(); }
    // Runs every registered task once; completes when all have finished or kLimit has passed.
    QCoro::Task<> runAll();

private:
    std::map<quint64, Task> m_tasks;
    quint64 m_nextId = 0;
};

// The one list of the process's container.
extern const state::Provider<std::shared_ptr<WindowCloseTasks>> windowCloseTasksProvider;

} // namespace velmora::navigation
