/*
 * Runs an action in a fixed order: confirm, recheck, call, refresh, notice, follow-up. The owner
 * guard is tested again after the dialog and after the call, because the view may close while the
 * coroutine is suspended.
 */
#include "screen_kit/confirmed_action.h"

#include "core/navigation/page.h"
#include "core/state/container_deferral.h"
#include "design_system/components/app_confirm_dialog.h"
#include "screen_kit/notices.h"

#include <QPointer>
#include <QWidget>

namespace velmora::kit {

QCoro::Task<bool> runConfirmedAction(QWidget *context, state::ProviderContainer &container, ConfirmedAction action)
{
    const auto self = navigation::ownerGuard(context);
    if (!self)
        co_return false;
    const bool yes = co_await design::AppConfirmDialog::show(
        context, action.title, action.text,
        {.confirmLabel = action.confirmLabel, .cancelLabel = QStringLiteral("取消"), .destructive = action.destructive});
    // The guard comes before stillAllowed, so that callback does not run for a view that has gone.
    if (!yes || !self || (action.stillAllowed && !action.stillAllowed()))
        co_return false;
    // The container goes with the window: a refresh is deferred while it is there, also after the view has gone.
    QPointer<QWidget> window(context->window());
    const auto notice = [&action, context](const QString &text) {
        if (text.isEmpty())
            return;
        if (action.standardNotice)
            showNotice(context, text);
        else
            showPlainNotice(context, text);
    };
    try {
        auto calling = action.call();
        co_await calling;
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (self && action.failureNotice)
            notice(action.failureNotice(failure));
        co_return false;
    }
    // Tests the window, not the view: if the page closes during the call, the refresh is still
    // queued, notice and afterSuccess are skipped, and the result is true.
    if (action.refresh && window)
        state::defer(container, action.refresh);
    if (self) {
        notice(action.successNotice);
        // Runs after the notice, which still needs the view that this callback may close.
        if (action.afterSuccess)
            action.afterSuccess();
    }
    co_return true;
}

} // namespace velmora::kit
