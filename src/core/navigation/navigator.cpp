/*
 * Finds a widget's navigator by climbing its parents and testing them with dynamic_cast, since
 * Navigator is not a QObject.
 */
#include "core/navigation/navigator.h"

#include <QWidget>

namespace velmora::navigation {

Navigator *Navigator::of(const QWidget *widget)
{
    for (auto *w = const_cast<QWidget *>(widget); w; w = w->parentWidget()) {
        if (auto *navigator = dynamic_cast<Navigator *>(w))
            return navigator;
    }
    return nullptr;
}

} // namespace velmora::navigation
