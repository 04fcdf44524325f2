/*
 * Watches the target's mouse events through an event filter and runs a single-shot timer from
 * press to release. A timeout sets m_fired and emits the signal; the next release reads and clears
 * that flag to decide whether the target sees it.
 */
#include "design_system/utils/long_press.h"

#include "core/async/time_source.h"

#include <QMouseEvent>
#include <QWidget>

namespace velmora::design {

LongPressDetector::LongPressDetector(QWidget *target)
    : QObject(target)
    , m_target(target)
    , m_timer(async::timeSource().createTimer())
{
    m_timer->setSingleShot(true);
    // The flag is set before emitting, so a release that arrives while a slot runs its own event
    // loop is already swallowed.
    connect(m_timer.get(), &async::Timer::timeout, this, [this] {
        m_fired = true;
        Q_EMIT longPressed(m_pressAt);
    });
    target->installEventFilter(this);
}

LongPressDetector::~LongPressDetector() = default;

bool LongPressDetector::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_target)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        m_fired = false;
        if (mouse->button() == Qt::LeftButton) {
            m_pressAt = mouse->position().toPoint();
            m_timer->start(kTimeout);
        }
        return false;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Manhattan distance: 4 right and 4 down is 8 and still holds, 5 and 4 is 9 and gives up.
        if (m_timer->isActive() && (mouse->position().toPoint() - m_pressAt).manhattanLength() > kSlop)
            m_timer->stop();
        return false;
    }
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        m_timer->stop();
        // Clearing the flag here limits the swallowing to one release.
        return std::exchange(m_fired, false) && event->type() == QEvent::MouseButtonRelease;
    }
    case QEvent::Hide:
    case QEvent::Leave:
        m_timer->stop();
        return false;
    default:
        return false;
    }
}

} // namespace velmora::design
