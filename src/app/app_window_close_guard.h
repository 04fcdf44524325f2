#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

class QWidget;

namespace velmora::state {
class ProviderContainer;
}

namespace velmora::app {

// Holds the window's close until the work registered in navigation::windowCloseTasksProvider has been done:
// a close while any is registered is refused, the tasks run to their end (WindowCloseTasks::runAll), then
// the window is closed again and this time let through.
class AppWindowCloseGuard : public QObject
{
    Q_OBJECT
public:
    AppWindowCloseGuard(state::ProviderContainer &container, QObject *parent = nullptr);

    // The top-level window whose close is held; replaces the one watched before.
    void watch(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> closeAfterTasks();

    state::ProviderContainer &m_container;
    QPointer<QWidget> m_window;
    bool m_running = false;
    bool m_letThrough = false;
};

} // namespace velmora::app
