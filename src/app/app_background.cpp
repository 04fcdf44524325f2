/*
 * Both hooks are coroutines that finish at once without effect.
 */
#include "app/app_background.h"

namespace velmora::app {

QCoro::Task<> tryMoveAppToBackground()
{
    co_return;
}

QCoro::Task<> appOverlayReturnToForeground()
{
    co_return;
}

} // namespace velmora::app
