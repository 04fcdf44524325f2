#include "app/app_background.h"

namespace velmora::app {

QCoro::Task<> tryMoveAppToBackground()
{
    co_return;
}

QCoro::Task<AppBackgroundOverlayTryResult> appBackgroundOverlayTryShowPayload(QVariantMap payload, QString title,
                                                                             QString subtitle)
{
    Q_UNUSED(payload);
    Q_UNUSED(title);
    Q_UNUSED(subtitle);
    co_return AppBackgroundOverlayTryResult::notApplicable;
}

QCoro::Task<> appOverlayReturnToForeground()
{
    co_return;
}

} // namespace velmora::app
