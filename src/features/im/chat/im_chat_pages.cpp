/*
 * Ties the route names "imChat" and "imChatSearch" to functions that build their pages. Each
 * function prefers the typed arguments carried by the match and otherwise falls back to the
 * conversation id in the path with a fixed title, so a bare path is enough to open either page.
 */
#include "features/im/chat/im_chat_pages.h"

#include "features/im/chat/im_chat_page.h"
#include "features/im/chat/im_chat_search_page.h"

#include "core/navigation/page_registry.h"
#include "core/navigation/route_args/im_route_args.h"

namespace velmora::im {

void registerImChatPages(navigation::PageRegistry &registry)
{
    registry.add(QStringLiteral("imChat"), [](const navigation::RouteMatch &match, state::ProviderContainer &container) {
        // The pointer form of any_cast gives null for missing or differently typed arguments
        // instead of throwing, which leads to the fallback. Only the typed arguments can bring an
        // anchor message.
        if (const auto *args = std::any_cast<ImChatRouteArgs>(&match.args))
            return new ImChatPage(container, args->conversationId, args->title, args->anchorMessageId);
        return new ImChatPage(container, match.pathParam(QStringLiteral("conversationId")), QStringLiteral("聊天"),
                              std::nullopt);
    });
    registry.add(QStringLiteral("imChatSearch"), [](const navigation::RouteMatch &match, state::ProviderContainer &container)
                                                     -> navigation::Page * {
        if (const auto *args = std::any_cast<ImChatSearchRouteArgs>(&match.args))
            return new ImChatSearchPage(container, args->conversationId, args->title);
        return new ImChatSearchPage(container, match.pathParam(QStringLiteral("conversationId")), QStringLiteral("聊天"));
    });
}

} // namespace velmora::im
