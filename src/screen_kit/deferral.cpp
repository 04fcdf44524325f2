#include "screen_kit/deferral.h"

#include "core/state/deferred_updates.h"

namespace velmora::kit {

void deferredRefresh(QPointer<QWidget> window, state::ProviderContainer &container,
                     std::function<void(state::ProviderContainer &)> action)
{
    state::scheduleSafeProviderUiUpdate([window, &container, action = std::move(action)] {
        if (window)
            action(container);
    });
}

} // namespace velmora::kit
