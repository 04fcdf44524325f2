/*
 * Climbs the parent chain to the nearest page and takes its answer; a view under no page counts as
 * shown.
 */
#include "screen_kit/page_guard.h"

#include "core/navigation/page.h"

namespace velmora::kit {

bool stillShown(const QWidget *view)
{
    if (!view)
        return false;
    for (const QWidget *up = view; up; up = up->parentWidget()) {
        if (auto *page = qobject_cast<const navigation::Page *>(up))
            return page->isOpen();
    }
    return true;
}

} // namespace velmora::kit
