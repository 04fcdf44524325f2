#pragma once

// The one action that asks first: a confirmation dialog, the call, a deferred refresh of state, a
// notice of the outcome and what follows a success, each step only while the view that started it is
// still shown (navigation::ownerGuard).

#include "core/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <functional>

class QWidget;

namespace velmora::kit {

struct ConfirmedAction
{
    QString title;
    QString text;
    QString confirmLabel;
    bool destructive = true;
    // Asked again once the user has confirmed (rights may have changed meanwhile); false sends nothing.
    // May be empty.
    std::function<bool()> stillAllowed;
    std::function<QCoro::Task<>()> call;
    // Deferred after a success (state::defer on the container), also when the view has gone meanwhile; may be empty.
    std::function<void(state::ProviderContainer &)> refresh;
    // Notices: empty texts show nothing. The failure notice is given the call's failure
    // (the texts of failure_texts.h read it).
    QString successNotice;
    std::function<QString(std::exception_ptr failure)> failureNotice;
    // The standard notice (AppSnackBar) instead of the plain snackbar.
    bool standardNotice = false;
    // After the success notice, while the view is shown (closing the screen, leaving the page); may be
    // empty.
    std::function<void()> afterSuccess;
};

// Runs the action from `context`; true when the call succeeded. "No", a dismissed dialog, an action no
// longer allowed, or a view gone before the call sends nothing.
QCoro::Task<bool> runConfirmedAction(QWidget *context, state::ProviderContainer &container, ConfirmedAction action);

} // namespace velmora::kit
