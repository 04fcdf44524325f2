#pragma once

#include "features/im/data/im_conversation.h"

#include "core/state/notifiers.h"

#include <QHash>
#include <QList>

namespace velmora::im {

// Which other users are online, by user id. A user without an entry has no known state.
using ImPresenceMap = QHash<qint64, bool>;

// The process-wide presence table, filled from the direct conversations of the list and from presence
// events. A change touches only its entries, in place, and notifies every listener; a listener that
// needs the table later reads it then instead of keeping the one it was given (keeping it costs a copy
// of the whole table at the next change).
class ImPeerPresence : public state::Notifier<ImPresenceMap>
{
public:
    ImPresenceMap build() override { return {}; }

    // Records one user's state (published even when it is the same); ids not above 0 are ignored.
    void setOnline(qint64 userId, bool online);

    // Takes the online flags that direct conversations carry for their peers. Publishes only when an
    // entry changed; entries of users missing from the list are kept.
    void applyConversationSnapshot(const QList<ImConversation> &conversations);

    // Forgets every state (sign-out).
    void clear();

private:
    // The current table, taken for a change that setState() then publishes.
    ImPresenceMap takeTable();
};

extern const state::NotifierProvider<ImPeerPresence> imPeerPresenceProvider;

} // namespace velmora::im
