#pragma once

// Small helpers for widget tests: mouse events sent straight to the widget under a point, and a
// coroutine result collected into an optional.

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QCoro/QCoroTask>
#include <QMouseEvent>
#include <QWidget>

#include <optional>

namespace velmora::testing {

// Sends a mouse event at a point on the screen; the widget receives it in its own coordinates (as
// from a real pointer, so a widget that moves under the pointer sees the point move).
inline void sendMouseAtGlobal(QWidget *widget, QEvent::Type type, QPoint global, Qt::MouseButton button = Qt::LeftButton)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(widget->mapFromGlobal(global)), QPointF(global),
                      type == QEvent::MouseMove ? Qt::NoButton : button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

inline void sendMouse(QWidget *widget, QEvent::Type type, QPoint local, Qt::MouseButton button = Qt::LeftButton)
{
    sendMouseAtGlobal(widget, type, widget->mapToGlobal(local), button);
}

// The deepest visible widget under `point` (in `root`'s coordinates).
inline QWidget *widgetAt(QWidget *root, QPoint point)
{
    QWidget *child = root->childAt(point);
    return child ? child : root;
}

inline void tap(QWidget *root, QPoint point)
{
    QWidget *target = widgetAt(root, point);
    const QPoint local = target->mapFrom(root, point);
    sendMouse(target, QEvent::MouseButtonPress, local);
    sendMouse(target, QEvent::MouseButtonRelease, local);
}

// Presses on the widget under `from`, moves by `by` in steps, and releases.
inline void drag(QWidget *root, QPoint from, QPoint by)
{
    QWidget *target = widgetAt(root, from);
    const QPoint start = root->mapToGlobal(from);
    sendMouseAtGlobal(target, QEvent::MouseButtonPress, start);
    for (int step = 1; step <= 4; ++step)
        sendMouseAtGlobal(target, QEvent::MouseMove, start + by * step / 4);
    sendMouseAtGlobal(target, QEvent::MouseButtonRelease, start + by);
}

inline void clickButton(QWidget *button)
{
    const QPoint centre = button->rect().center();
    sendMouse(button, QEvent::MouseButtonPress, centre);
    sendMouse(button, QEvent::MouseButtonRelease, centre);
}

// Runs the queued calls that resume coroutines.
inline void flushEvents()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents();
}

template<typename T>
QCoro::Task<> collectInto(QCoro::Task<T> task, std::optional<T> &out)
{
    out = co_await std::move(task);
}

} // namespace velmora::testing

namespace velmora::testing {

// Spins the event loop (tests only) until `done` holds or `timeoutMs` pass; true when it held.
template<typename Predicate>
bool waitUntil(Predicate done, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

} // namespace velmora::testing
