/*
 * Ties a page's subscriptions to its open state: closing or destroying it sets the flag and clears
 * the scope.
 */
#include "core/navigation/page.h"

#include <QEvent>

namespace velmora::navigation {

Page::Page(state::ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_scope(container)
{
}

Page::~Page()
{
    m_closed = true;
    m_scope.clear();
}

void Page::closePage()
{
    if (m_closed)
        return;
    // Set before the scope is cleared and closed() is emitted, so a handler that calls back in
    // finds the page closed and returns early.
    m_closed = true;
    m_scope.clear();
    Q_EMIT closed();
}

bool pageOfWidgetIsOpen(const QWidget *widget)
{
    for (const QWidget *up = widget; up; up = up->parentWidget()) {
        if (auto *page = qobject_cast<const Page *>(up))
            return page->isOpen();
    }
    return true;
}

void Page::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange && isOpen())
        retranslate();
    QWidget::changeEvent(event);
}

} // namespace velmora::navigation
