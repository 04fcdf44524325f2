#pragma once

// The platform's foreground keep-alive task, which keeps the process running while the application is
// away. It only exists to keep the process alive: its handler does nothing. The desktop has no such
// task, so making sure it runs completes at once.

#include <QCoro/QCoroTask>

#include <memory>

namespace velmora::im {

// What the task calls while it runs.
class ImForegroundKeepAliveTaskHandler
{
public:
    virtual ~ImForegroundKeepAliveTaskHandler() = default;
    virtual void onStart() = 0;
    virtual void onRepeatEvent() = 0;
    virtual void onDestroy() = 0;
};

// Ours: every step does nothing.
class ImForegroundKeepAliveHandler final : public ImForegroundKeepAliveTaskHandler
{
public:
    void onStart() override {}
    void onRepeatEvent() override {}
    void onDestroy() override {}
};

class ImForegroundKeepAliveTask
{
public:
    // The task's entry, which it runs in its own context when it starts.
    using Entry = void (*)();

    virtual ~ImForegroundKeepAliveTask() = default;
    virtual bool isSupported() const = 0;
    virtual QCoro::Task<bool> isRunning() = 0;
    virtual QCoro::Task<> start(Entry entry) = 0;
    // Called from the entry: the handler the task drives from now on.
    virtual void setTaskHandler(std::unique_ptr<ImForegroundKeepAliveTaskHandler> handler) = 0;
};

// The process's task: the desktop's (not supported) unless a ScopedImForegroundKeepAliveTask replaced it.
ImForegroundKeepAliveTask &imForegroundKeepAliveTask();

// Installs a task for its own lifetime (tests). GUI thread only.
class ScopedImForegroundKeepAliveTask
{
public:
    explicit ScopedImForegroundKeepAliveTask(ImForegroundKeepAliveTask &task);
    ~ScopedImForegroundKeepAliveTask();
    ScopedImForegroundKeepAliveTask(const ScopedImForegroundKeepAliveTask &) = delete;
    ScopedImForegroundKeepAliveTask &operator=(const ScopedImForegroundKeepAliveTask &) = delete;

private:
    ImForegroundKeepAliveTask *m_previous;
};

// Starts the task unless it runs already (or is being started); without a task it completes at once.
// Failures are logged and otherwise ignored.
QCoro::Task<> ensureForegroundKeepAliveRunning();

// The task's entry: installs an ImForegroundKeepAliveHandler.
void imForegroundKeepAliveCallback();

} // namespace velmora::im
