#pragma once

// What the workspace tabs share around an action: whether the view that started it is still shown,
// the deferred refresh of state, the notices and the failure texts.

#include "core/state/provider_container.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>

namespace velmora::im {

// True for a view (not null: pass a QPointer) whose page, when it has one, is open.
bool imStillShown(const QWidget *view);

// Runs `action` on the container after the current frames (scheduleInvalidateImConversations), unless
// `window` (the window of the view that acted; the container goes with it) has gone meanwhile.
void imDeferredRefresh(QPointer<QWidget> window, state::ProviderContainer &container,
                       std::function<void(state::ProviderContainer &)> action);

// The service's own error text of a failed request that came back with a body; empty otherwise.
QString imServiceErrorText(std::exception_ptr failure);

// The toolkit's plain 4-second snackbar in the messenger above `context`.
void imShowPlainNotice(const QWidget *context, const QString &message);
// The standard notice (AppSnackBar).
void imShowNotice(const QWidget *context, const QString &message);

// Pushes `location` on the router above `context`, without waiting for the page to close.
void imPushLocation(QWidget *context, const QString &location);

} // namespace velmora::im
