#include "screen_kit/confirmed_action.h"

#include "design_system/components/app_confirm_dialog.h"
#include "screen_kit/deferral.h"
#include "screen_kit/failure_texts.h"
#include "screen_kit/notices.h"
#include "screen_kit/page_guard.h"

#include <QPointer>
#include <QWidget>

namespace velmora::kit {

QCoro::Task<bool> runConfirmedAction(QWidget *context, state::ProviderContainer &container, ConfirmedAction action)
{
    QPointer<QWidget> self(context);
    if (!stillShown(self))
        co_return false;
    const bool yes = co_await design::AppConfirmDialog::show(
        context, action.title, action.text,
        {.confirmLabel = action.confirmLabel, .cancelLabel = QStringLiteral("取消"), .destructive = action.destructive});
    if (!yes || !stillShown(self))
        co_return false;
    QPointer<QWidget> window(self->window());
    const auto notice = [&action](const QWidget *view, const QString &text) {
        if (text.isEmpty())
            return;
        if (action.standardNotice)
            showNotice(view, text);
        else
            showPlainNotice(view, text);
    };
    try {
        auto calling = action.call();
        co_await calling;
    } catch (...) {
        const QString reason = serviceErrorText(std::current_exception());
        if (stillShown(self) && action.failureNotice)
            notice(self, action.failureNotice(reason));
        co_return false;
    }
    if (action.refresh)
        deferredRefresh(window, container, action.refresh);
    if (stillShown(self))
        notice(self, action.successNotice);
    co_return true;
}

} // namespace velmora::kit
