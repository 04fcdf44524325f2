#include "features/im/workspace/im_workspace_actions.h"

#include "core/async/fire_and_forget.h"
#include "core/navigation/app_router.h"
#include "core/navigation/navigator_view.h"
#include "core/navigation/page.h"
#include "core/network/api_failure.h"
#include "core/network/http_request_error.h"
#include "core/state/deferred_updates.h"
#include "design_system/components/app_snack_bar.h"
#include "design_system/components/snack_bar_messenger.h"

namespace velmora::im {

bool imStillShown(const QWidget *view)
{
    if (!view)
        return false;
    for (const QWidget *up = view; up; up = up->parentWidget()) {
        if (auto *page = qobject_cast<const navigation::Page *>(up))
            return page->isOpen();
    }
    return true;
}

void imDeferredRefresh(QPointer<QWidget> window, state::ProviderContainer &container,
                       std::function<void(state::ProviderContainer &)> action)
{
    state::scheduleInvalidateImConversations([window, &container, action = std::move(action)] {
        if (window)
            action(container);
    });
}

QString imServiceErrorText(std::exception_ptr failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const network::HttpRequestError &error) {
        if (error.response())
            return network::parseApiErrorMessage(error.response()->data).value_or(QString());
    } catch (...) {
    }
    return QString();
}

void imShowPlainNotice(const QWidget *context, const QString &message)
{
    if (design::SnackBarMessenger *messenger = design::SnackBarMessenger::of(context))
        messenger->showPlain(message);
}

void imShowNotice(const QWidget *context, const QString &message) { design::AppSnackBar::show(context, message); }

void imPushLocation(QWidget *context, const QString &location)
{
    if (navigation::AppRouter *router = navigation::NavigatorView::routerOf(context))
        async::fireAndForget(router->push(location), "im_workspace");
}

} // namespace velmora::im
