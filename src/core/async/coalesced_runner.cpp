#include "core/async/coalesced_runner.h"

#include "core/async/fire_and_forget.h"

#include <QPointer>


namespace velmora::async {

CoalescedRunner::CoalescedRunner(Action action, std::chrono::milliseconds spacing, const char *area, QObject *parent)
    : QObject(parent)
    , m_action(std::move(action))
    , m_spacing(spacing)
    , m_area(area)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &CoalescedRunner::start);
}

CoalescedRunner::~CoalescedRunner() = default;

void CoalescedRunner::request()
{
    m_wanted = true;
    if (!m_running && !m_timer.isActive())
        m_timer.start(std::chrono::milliseconds(0));
}

void CoalescedRunner::start()
{
    if (m_running || !m_wanted)
        return;
    m_wanted = false;
    m_running = true;
    ++m_runs;
    fireAndForget(run(), m_area);
}

QCoro::Task<> CoalescedRunner::run()
{
    QPointer<CoalescedRunner> self(this);
    // The action is copied: it may outlive the runner (a run under way finishes).
    const Action action = m_action;
    const char *area = m_area;
    try {
        auto running = action();
        co_await running;
    } catch (...) {
        detail::logTaskFailure(area, std::current_exception());
    }
    if (!self)
        co_return;
    m_running = false;
    // What arrived meanwhile is a burst: the next run leaves the service a pause first.
    if (m_wanted)
        m_timer.start(m_spacing);
}

} // namespace velmora::async
