#pragma once

// Platform hooks for leaving the application in the background and for a floating "return to the
// call" overlay. The desktop has neither: each answers at once.

#include "core/platform/background_overlay.h"

#include <QCoro/QCoroTask>

namespace velmora::app {

// The overlay request lives with the platform hooks, where the call engine reaches it.
using platform::AppBackgroundOverlayTryResult;
using platform::appBackgroundOverlayTryShowPayload;

// Asks the platform to send the application to the background. The desktop keeps the window as it is.
QCoro::Task<> tryMoveAppToBackground();

// Runs when the application returns to the foreground from a floating overlay. Nothing to do on the
// desktop.
QCoro::Task<> appOverlayReturnToForeground();

} // namespace velmora::app
