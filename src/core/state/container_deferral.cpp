#include "core/state/container_deferral.h"

#include "core/async/deferral.h"
#include "core/state/providers.h"

#include <memory>

namespace velmora::state {
namespace {

// Lives as long as the container: what container-owned deferred actions hold on to.
const Provider<std::shared_ptr<int>> containerLifeProvider([](Ref) { return std::make_shared<int>(0); });

} // namespace

void defer(ProviderContainer &container, std::function<void(ProviderContainer &)> action)
{
    const std::weak_ptr<const void> life = container.read(containerLifeProvider);
    async::defer(life, [&container, action = std::move(action)] { action(container); });
}

} // namespace velmora::state
