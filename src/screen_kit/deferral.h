#pragma once

#include "core/state/provider_container.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace velmora::kit {

// Runs `action` on the container after the current turn, unless `window` (the window of the view that
// acted; the container goes with it) has gone meanwhile. An action that reloads a feature's lists does
// so through that feature's own reload.
void deferredRefresh(QPointer<QWidget> window, state::ProviderContainer &container,
                     std::function<void(state::ProviderContainer &)> action);

} // namespace velmora::kit
