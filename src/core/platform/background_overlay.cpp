/*
 * Answers overlay requests without using their arguments; the coroutine awaits nothing, so its
 * task is already finished when the call returns.
 */
#include "core/platform/background_overlay.h"

namespace velmora::platform {

QCoro::Task<AppBackgroundOverlayTryResult> appBackgroundOverlayTryShowPayload(QVariantMap payload, QString title,
                                                                             QString subtitle)
{
    Q_UNUSED(payload);
    Q_UNUSED(title);
    Q_UNUSED(subtitle);
    co_return AppBackgroundOverlayTryResult::notApplicable;
}

} // namespace velmora::platform
