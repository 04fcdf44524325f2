#include "features/im/application/im_peer_presence.h"

namespace velmora::im {

void ImPeerPresence::setOnline(qint64 userId, bool online)
{
    if (userId <= 0)
        return;
    ImPresenceMap next = state();
    next.insert(userId, online);
    setState(std::move(next));
}

void ImPeerPresence::applyConversationSnapshot(const QList<ImConversation> &conversations)
{
    ImPresenceMap next = state();
    bool changed = false;
    for (const ImConversation &conversation : conversations) {
        if (conversation.type != QLatin1StringView("direct") || !conversation.peerUserId
            || *conversation.peerUserId <= 0 || !conversation.peerOnline)
            continue;
        const auto entry = next.constFind(*conversation.peerUserId);
        if (entry != next.constEnd() && entry.value() == *conversation.peerOnline)
            continue;
        next.insert(*conversation.peerUserId, *conversation.peerOnline);
        changed = true;
    }
    if (changed)
        setState(std::move(next));
}

void ImPeerPresence::clear()
{
    setState(ImPresenceMap());
}

} // namespace velmora::im
