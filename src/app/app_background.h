#pragma once

// Platform hooks for leaving the application in the background and for a floating "return to the
// call" overlay. The desktop has neither: each answers at once.

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariantMap>

namespace velmora::app {

enum class AppBackgroundOverlayTryResult {
    notApplicable,      // the platform has no floating overlay (the desktop)
    deniedNoPermission, // the user has not allowed overlays
};

// Asks the platform to send the application to the background. The desktop keeps the window as it is.
QCoro::Task<> tryMoveAppToBackground();

// Asks the platform to show a floating overlay built from `payload`, `title` and `subtitle`. The
// desktop answers notApplicable at once.
QCoro::Task<AppBackgroundOverlayTryResult> appBackgroundOverlayTryShowPayload(QVariantMap payload, QString title,
                                                                             QString subtitle);

// Runs when the application returns to the foreground from a floating overlay. Nothing to do on the
// desktop.
QCoro::Task<> appOverlayReturnToForeground();

} // namespace velmora::app
