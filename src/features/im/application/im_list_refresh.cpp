#include "features/im/application/im_list_refresh.h"

#include "features/im/application/im_conversations_notifier.h"

#include "core/async/coalesced_runner.h"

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

} // namespace

void imReloadConversationList(state::ProviderContainer &container)
{
    container.read(imConversationListReloadsProvider)->request();
}

} // namespace velmora::im
