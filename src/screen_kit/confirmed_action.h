#pragma once

// An action that asks first: a confirmation dialog, the service call, a deferred refresh of state, and
// a notice of the outcome, each step only while the view that started it is still shown.

#include "core/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

class QWidget;

namespace velmora::kit {

struct ConfirmedAction
{
    QString title;
    QString text;
    QString confirmLabel;
    bool destructive = true;
    std::function<QCoro::Task<>()> call;
    // Deferred after a success (deferredRefresh); may be empty.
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
QCoro::Task<bool> runConfirmedAction(QWidget *context, state::ProviderContainer &container, ConfirmedAction action);

} // namespace velmora::kit
