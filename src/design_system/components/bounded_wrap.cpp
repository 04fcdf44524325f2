/*
 * Wraps its children into lines through a WrapLayout and asks for the width of the window it
 * stands in. An event filter on that window reports a new size hint whenever the window is
 * resized, and event() moves the filter when the wrap is shown or changes parent. If the parent's
 * layout does not hold the wrap, it also resizes itself to that width and the matching height.
 */
#include "design_system/components/bounded_wrap.h"

#include "design_system/components/wrap_layout.h"

#include <QEvent>
#include <QLayout>
#include <QGuiApplication>
#include <QScreen>

namespace velmora::design {

BoundedWrap::BoundedWrap(const QList<QWidget *> &children, int spacing, int runSpacing, Qt::Alignment alignment,
                         Qt::Alignment crossAlignment, QWidget *parent)
    : QWidget(parent)
    , m_wrap(new WrapLayout(this, spacing, runSpacing))
{
    m_wrap->setLineAlignment(alignment);
    m_wrap->setCrossAlignment(crossAlignment);
    for (QWidget *child : children) {
        // Null entries are skipped, so a caller can leave an optional child empty in the list.
        if (child)
            m_wrap->addWidget(child);
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int BoundedWrap::unboundedWidth() const
{
    const QWidget *top = window();
    // A wrap that is itself the window must not use its own width, or its wish would merely repeat
    // its current size; the screen serves instead. With no screen at all the result is 0.
    if (top != this && top->width() > 0)
        return top->width();
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().width() : 0;
}

int BoundedWrap::lineCount() const { return m_wrap->lineCountForWidth(width()); }

QSize BoundedWrap::sizeHint() const
{
    const int width = unboundedWidth();
    return QSize(width, heightForWidth(width));
}

QSize BoundedWrap::minimumSizeHint() const { return m_wrap->minimumSize(); }

int BoundedWrap::heightForWidth(int width) const { return m_wrap->heightForWidth(width); }

// Returns early when the parent's layout holds the wrap, since a resize here would fight the
// layout. A wrap without a parent is left alone too.
void BoundedWrap::fitIfUnplaced()
{
    const QWidget *parent = parentWidget();
    if (!parent || (parent->layout() && parent->layout()->indexOf(const_cast<BoundedWrap *>(this)) >= 0))
        return;
    const int width = unboundedWidth();
    resize(width, heightForWidth(width));
}

bool BoundedWrap::event(QEvent *event)
{
    // The wish follows the window's width: watch the window this wrap stands in.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
        QWidget *top = window();
        if (top != m_watchedWindow) {
            // The old window must lose the filter first, or its resizes would go on reaching this
            // wrap after a move to another window.
            if (m_watchedWindow)
                m_watchedWindow->removeEventFilter(this);
            // Null when the wrap is its own window, so it never filters its own events.
            m_watchedWindow = top != this ? top : nullptr;
            if (m_watchedWindow)
                m_watchedWindow->installEventFilter(this);
            updateGeometry();
        }
    }
    if (event->type() == QEvent::Show)
        fitIfUnplaced();
    return QWidget::event(event);
}

bool BoundedWrap::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::Resize) {
        // The size hint is derived from the window's width, so a layout that has cached it must be
        // told to ask again.
        updateGeometry();
        fitIfUnplaced();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace velmora::design
