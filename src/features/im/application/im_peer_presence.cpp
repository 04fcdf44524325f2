#include "features/im/application/im_peer_presence.h"

namespace velmora::im {

ImPresenceMap ImPeerPresence::takeTable()
{
    // The stored table is moved out and set back changed: with no listener holding it, its entries
    // change in place, where a copy per event would cost as much as the whole table. (setState stores
    // the value it is given in place of the one moved out here.)
    return std::move(const_cast<ImPresenceMap &>(state()));
}

void ImPeerPresence::setOnline(qint64 userId, bool online)
{
    if (userId <= 0)
        return;
    ImPresenceMap table = takeTable();
    table.insert(userId, online);
    setState(std::move(table));
}

void ImPeerPresence::applyConversationSnapshot(const QList<ImConversation> &conversations)
{
    QList<std::pair<qint64, bool>> changes;
    const ImPresenceMap &current = state();
    for (const ImConversation &conversation : conversations) {
        if (conversation.type != QLatin1StringView("direct") || !conversation.peerUserId
            || *conversation.peerUserId <= 0 || !conversation.peerOnline)
            continue;
        const auto entry = current.constFind(*conversation.peerUserId);
        if (entry != current.constEnd() && entry.value() == *conversation.peerOnline)
            continue;
        changes.append({*conversation.peerUserId, *conversation.peerOnline});
    }
    if (changes.isEmpty())
        return;
    ImPresenceMap table = takeTable();
    for (const auto &[userId, online] : changes)
        table.insert(userId, online);
    setState(std::move(table));
}

void ImPeerPresence::clear()
{
    setState(ImPresenceMap());
}

const state::NotifierProvider<ImPeerPresence> imPeerPresenceProvider;

} // namespace velmora::im
