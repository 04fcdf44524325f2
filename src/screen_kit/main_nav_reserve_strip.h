#pragma once

#include <QtGlobal>

class QWidget;

namespace velmora::kit {

// The room the main bottom navigation bar takes at the bottom of the window, for views that float
// above it (the call screen's chat).
class MainNavReserveStrip
{
public:
    MainNavReserveStrip() = delete;

    static constexpr int kBarHeight = 56;

    // The bar's height plus the bottom safe-area inset of the screen `context` is on (none on the
    // desktop).
    static qreal barHeight(const QWidget *context);
    static qreal barHeight(qreal bottomInset) { return bottomInset + kBarHeight; }
};

} // namespace velmora::kit
