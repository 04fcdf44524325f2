#pragma once

// The floating "return to the call" overlay that platforms with a background mode show above other
// applications. The desktop has none: every request answers notApplicable at once and shows nothing, and
// the module's second entry point that such a platform would run inside the overlay is not built.

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariantMap>

namespace velmora::platform {

enum class AppBackgroundOverlayTryResult {
    notApplicable,      // the platform has no floating overlay (the desktop)
    deniedNoPermission, // the user has not allowed overlays
};

// Asks the platform to show a floating overlay built from `payload`, `title` and `subtitle`.
QCoro::Task<AppBackgroundOverlayTryResult> appBackgroundOverlayTryShowPayload(QVariantMap payload, QString title,
                                                                             QString subtitle);

} // namespace velmora::platform
