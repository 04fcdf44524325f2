#include "features/im/application/im_list_refresh.h"

#include "features/im/application/im_conversations_notifier.h"

#include "core/async/coalesced_runner.h"
#include "core/state/deferred_updates.h"

#include <memory>

namespace velmora::im {
namespace {

// Lives as long as the container: one runner per container.
const state::Provider<std::shared_ptr<async::CoalescedRunner>> imConversationListReloadsProvider(
    [](state::Ref ref) {
        state::ProviderContainer *container = &ref.container();
        auto runner = std::make_shared<async::CoalescedRunner>(
            [container]() -> QCoro::Task<> {
                // Until the list has loaded: requests meanwhile make one more reload after it.
                container->invalidate(imConversationsProvider);
                try {
                    auto loaded = container->future(imConversationsProvider);
                    co_await loaded;
                } catch (...) {
                    // The failure shows in the list's value.
                }
            },
            kImListReloadSpacing, "im_conversations");
        return runner;
    });

// Held by the deferred actions: they do nothing once the container's runner has gone.
std::weak_ptr<async::CoalescedRunner> runnerOf(state::ProviderContainer &container)
{
    return container.read(imConversationListReloadsProvider);
}

} // namespace

void imReloadConversationList(state::ProviderContainer &container)
{
    container.read(imConversationListReloadsProvider)->request();
}

void scheduleInvalidateImConversations(state::ProviderContainer &container,
                                       std::function<void(state::ProviderContainer &)> action)
{
    state::scheduleSafeProviderUiUpdate([&container, life = runnerOf(container), action = std::move(action)] {
        if (!life.expired())
            action(container);
    });
}

} // namespace velmora::im
