#include "features/im/chat/im_chat_pages.h"

#include "features/im/chat/im_chat_page.h"

#include "core/navigation/page_registry.h"
#include "core/navigation/route_args/im_route_args.h"

namespace velmora::im {

void registerImChatPages(navigation::PageRegistry &registry)
{
    registry.add(QStringLiteral("imChat"), [](const navigation::RouteMatch &match, state::ProviderContainer &container) {
        if (const auto *args = std::any_cast<ImChatRouteArgs>(&match.args))
            return new ImChatPage(container, args->conversationId, args->title, args->anchorMessageId);
        return new ImChatPage(container, match.pathParam(QStringLiteral("conversationId")), QStringLiteral("聊天"),
                              std::nullopt);
    });
}

} // namespace velmora::im
