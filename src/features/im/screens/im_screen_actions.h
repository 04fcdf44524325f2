#pragma once

// What every IM screen (the chat, the workspace and its tabs) uses around an action: the one guard of
// asynchronous work, the deferred refresh of state, notices, pushing a location, and the confirmed
// action (confirm, call, refresh, notice). A screen's coroutine takes `QPointer<QWidget> self(this)`
// before its first wait and asks imStillShown(self) after every one.

#include "core/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <any>
#include <exception>
#include <functional>

namespace velmora::im {

// True for a view (not null: pass a QPointer) whose page, when it has one, is open.
bool imStillShown(const QWidget *view);

// Runs `action` on the container after the current turn, unless `window` (the window of the view that
// acted; the container goes with it) has gone meanwhile. The conversation list is reloaded through
// imReloadConversationList inside the action.
void imDeferredRefresh(QPointer<QWidget> window, state::ProviderContainer &container,
                       std::function<void(state::ProviderContainer &)> action);

// The service's own error text of a failed request that came back with a body; empty otherwise.
QString imServiceErrorText(std::exception_ptr failure);

// The reason a failed action gives the user: the service's own text, else what the request's failure
// says, else the error's text.
QString imActionFailureReason(std::exception_ptr failure);

// The toolkit's plain 4-second snackbar in the messenger above `context` (the root messenger when the
// view has none of its own).
void imShowPlainNotice(const QWidget *context, const QString &message);
// The standard notice (AppSnackBar).
void imShowNotice(const QWidget *context, const QString &message);

// Pushes `location` (with the route's `extra`, when it takes one) on the router above `context`, without
// waiting for the page to close.
void imPushLocation(QWidget *context, const QString &location, std::any extra = {});

// An action that asks first: a confirmation dialog, the service call, a deferred refresh of state, and
// a notice of the outcome, each step only while the view that started it is still shown.
struct ImConfirmedAction
{
    QString title;
    QString text;
    QString confirmLabel;
    bool destructive = true;
    std::function<QCoro::Task<>()> call;
    // Deferred after a success (imDeferredRefresh); may be empty.
    std::function<void(state::ProviderContainer &)> refresh;
    // Notices: empty texts show nothing. The failure notice is given the service's own error text
    // (empty when there is none).
    QString successNotice;
    std::function<QString(const QString &serviceText)> failureNotice;
    // The standard notice (AppSnackBar) instead of the plain snackbar.
    bool standardNotice = false;
};

// Runs the action from `context`; true when the call succeeded. "No", a dismissed dialog, or a view
// gone before the call sends nothing.
QCoro::Task<bool> imRunConfirmedAction(QWidget *context, state::ProviderContainer &container, ImConfirmedAction action);

} // namespace velmora::im
