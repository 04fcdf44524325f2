/*
 * Holds the current keep-alive task behind one replaceable pointer and starts it on request. By
 * default the pointer leads to the desktop task, which reports itself unsupported, so a request
 * ends at its first check. With another task installed, the request starts it if it is not
 * running, and the entry callback gives a handler to whichever task is then current.
 */
#include "features/im/application/push/im_foreground_keep_alive.h"

#include "core/log/log.h"

#include <exception>

namespace velmora::im {
namespace {

class DesktopKeepAliveTask final : public ImForegroundKeepAliveTask
{
public:
    bool isSupported() const override { return false; }
    QCoro::Task<bool> isRunning() override { co_return false; }
    QCoro::Task<> start(Entry) override { co_return; }
    void setTaskHandler(std::unique_ptr<ImForegroundKeepAliveTaskHandler>) override {}
};

// Returns the pointer by reference so that the scoped override can replace it for all callers.
ImForegroundKeepAliveTask *&currentTask()
{
    static DesktopKeepAliveTask desktop;
    static ImForegroundKeepAliveTask *current = &desktop;
    return current;
}

// A start under way: callers meanwhile do not start the task again.
bool &starting()
{
    static bool flag = false;
    return flag;
}

} // namespace

ImForegroundKeepAliveTask &imForegroundKeepAliveTask()
{
    return *currentTask();
}

ScopedImForegroundKeepAliveTask::ScopedImForegroundKeepAliveTask(ImForegroundKeepAliveTask &task)
    : m_previous(currentTask())
{
    currentTask() = &task;
}

ScopedImForegroundKeepAliveTask::~ScopedImForegroundKeepAliveTask()
{
    // Puts back what the constructor found, so nested overrides must end in reverse order of their
    // creation.
    currentTask() = m_previous;
}

QCoro::Task<> ensureForegroundKeepAliveRunning()
{
    // Looked up once and used across the awaits, so the task must outlive this coroutine.
    ImForegroundKeepAliveTask &task = imForegroundKeepAliveTask();
    // A second caller during a start returns at once and does not wait for that start to finish.
    if (!task.isSupported() || starting())
        co_return;
    starting() = true;
    try {
        QCoro::Task<bool> asking = task.isRunning();
        if (!co_await std::move(asking)) {
            QCoro::Task<> startingTask = task.start(&imForegroundKeepAliveCallback);
            co_await std::move(startingTask);
        }
    } catch (const std::exception &error) {
        log::write(u"im", u"keep_alive_start_failed", {{QStringLiteral("error"), error.what()}});
    } catch (...) {
        log::write(u"im", u"keep_alive_start_failed");
    }
    // Reached after a failure too, since both handlers swallow the exception; a later call can
    // then try again.
    starting() = false;
}

void imForegroundKeepAliveCallback()
{
    imForegroundKeepAliveTask().setTaskHandler(std::make_unique<ImForegroundKeepAliveHandler>());
}

} // namespace velmora::im
