/*
 * Wraps what a screen does around an asynchronous action: checking that its view still counts,
 * showing notices, reading error texts, pushing locations and refreshing state later.
 * imRunConfirmedAction ties these together: it asks, calls, schedules the refresh and then
 * reports, checking the view again after each wait. Failures travel as exception_ptr, so the text
 * helpers rethrow them to learn their type.
 */
#include "features/im/screens/im_screen_actions.h"

#include "core/async/fire_and_forget.h"
#include "core/navigation/app_router.h"
#include "core/navigation/navigator_view.h"
#include "core/navigation/page.h"
#include "core/network/api_failure.h"
#include "core/network/http_request_error.h"
#include "features/im/application/im_list_refresh.h"
#include "design_system/components/app_confirm_dialog.h"
#include "design_system/components/app_snack_bar.h"
#include "design_system/components/snack_bar_messenger.h"

namespace velmora::im {

bool imStillShown(const QWidget *view)
{
    if (!view)
        return false;
    // The search starts at the view itself and the nearest page decides, even if pages are nested.
    // A view under no page counts as shown; QWidget visibility plays no part.
    for (const QWidget *up = view; up; up = up->parentWidget()) {
        if (auto *page = qobject_cast<const navigation::Page *>(up))
            return page->isOpen();
    }
    return true;
}

void imDeferredRefresh(QPointer<QWidget> window, state::ProviderContainer &container,
                       std::function<void(state::ProviderContainer &)> action)
{
    scheduleInvalidateImConversations(container, [window, action = std::move(action)](state::ProviderContainer &c) {
        // Tested when the callback runs, not when it is scheduled; the QPointer turns null if the
        // window is destroyed in between.
        if (window)
            action(c);
    });
}

QString imServiceErrorText(std::exception_ptr failure)
{
    try {
        // Rethrowing a null exception_ptr is undefined, so null falls through to the empty result,
        // as do other exception types.
        if (failure)
            std::rethrow_exception(failure);
    } catch (const network::HttpRequestError &error) {
        if (error.response())
            return network::parseApiErrorMessage(error.response()->data).value_or(QString());
    } catch (...) {
    }
    return QString();
}

QString imActionFailureReason(std::exception_ptr failure)
{
    if (const QString own = imServiceErrorText(failure); !own.isEmpty())
        return own;
    if (!failure)
        return QStringLiteral("未知错误");
    try {
        // Handlers are tried in order, so the request error must stand before std::exception to
        // get its localized message.
        std::rethrow_exception(failure);
    } catch (const network::HttpRequestError &error) {
        return network::toApiFailure(error).localizedMessage(true);
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("未知错误");
    }
}

void imShowPlainNotice(const QWidget *context, const QString &message)
{
    design::SnackBarMessenger *messenger = design::SnackBarMessenger::of(context);
    // Falls back to the root messenger; if that is missing too, the notice is dropped.
    if (!messenger)
        messenger = design::appRootScaffoldMessengerKey().currentState();
    if (messenger)
        messenger->showPlain(message);
}

void imShowNotice(const QWidget *context, const QString &message) { design::AppSnackBar::show(context, message); }

void imPushLocation(QWidget *context, const QString &location, std::any extra)
{
    if (navigation::AppRouter *router = navigation::NavigatorView::routerOf(context))
        async::fireAndForget(router->push(location, std::move(extra)), "im_screen");
}

// False covers a refusal, a vanished view and a failed call alike. The action is taken by value,
// so its texts and callables live in the coroutine frame across the waits, and the notice lambda
// can refer to it.
QCoro::Task<bool> imRunConfirmedAction(QWidget *context, state::ProviderContainer &container, ImConfirmedAction action)
{
    QPointer<QWidget> self(context);
    if (!imStillShown(self))
        co_return false;
    const bool yes = co_await design::AppConfirmDialog::show(
        context, action.title, action.text,
        {.confirmLabel = action.confirmLabel, .cancelLabel = QStringLiteral("取消"), .destructive = action.destructive});
    if (!yes || !imStillShown(self))
        co_return false;
    // Taken while the view is known to exist, since self may be null after the call.
    QPointer<QWidget> window(self->window());
    const auto notice = [&action](const QWidget *view, const QString &text) {
        if (text.isEmpty())
            return;
        if (action.standardNotice)
            imShowNotice(view, text);
        else
            imShowPlainNotice(view, text);
    };
    try {
        auto calling = action.call();
        co_await calling;
    } catch (...) {
        const QString reason = imServiceErrorText(std::current_exception());
        if (imStillShown(self) && action.failureNotice)
            notice(self, action.failureNotice(reason));
        co_return false;
    }
    // Depends on the window, not the view: if the page closes during the call, the refresh is
    // still scheduled and only the notice is skipped.
    if (action.refresh)
        imDeferredRefresh(window, container, action.refresh);
    if (imStillShown(self))
        notice(self, action.successNotice);
    co_return true;
}

} // namespace velmora::im
