#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

namespace velmora::async {

// Runs one asynchronous action on request, never two at once. A request while the runner is idle runs
// on the next event-loop turn (requests of one turn merge); requests that arrive while a run is under
// way merge into one run, `spacing` after that run has ended. A burst of any size therefore costs a
// handful of runs, a lone request waits for nothing, and the last run always starts after the last
// request. What the action throws is logged under `area`. Ending the runner drops a queued run; a run
// under way finishes.
class CoalescedRunner : public QObject
{
    Q_OBJECT
public:
    using Action = std::function<QCoro::Task<>()>;

    CoalescedRunner(Action action, std::chrono::milliseconds spacing, const char *area, QObject *parent = nullptr);
    ~CoalescedRunner() override;

    void request();

    // How many runs have started.
    int runs() const { return m_runs; }
    bool isIdle() const { return !m_running && !m_wanted; }

private:
    void start();
    QCoro::Task<> run();

    Action m_action;
    std::chrono::milliseconds m_spacing;
    const char *m_area;
    QTimer m_timer;
    bool m_wanted = false;
    bool m_running = false;
    int m_runs = 0;
};

} // namespace velmora::async
